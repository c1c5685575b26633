#include "common/IniFile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <type_traits>
#include <utility>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace IniFileTest {

namespace {

std::string textOf(const IniFile& ini) {
  std::ostringstream os;
  os << ini;
  return os.str();
}

// The text with its control characters spelt out, for failure messages.
std::string shown(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\0') out += "\\0";
    else out += c;
  }
  return out;
}

// Sections and entries in order, each text quoted. A leading unnamed section without entries is
// how every load begins, so it counts as nothing.
std::string contentOf(const IniFile& ini) {
  std::string out;
  for (auto s = ini.begin(); s != ini.end(); ++s) {
    if (s == ini.begin() && s->name.empty() && s->entries.empty()) continue;
    out += "[\"" + shown(s->name) + "\"]";
    for (const auto& e : s->entries) out += " \"" + shown(e.key) + "\"=\"" + shown(e.value) + "\"";
    out += "\n";
  }
  return out;
}

// Whether a save to the file and a reload, and a reload of the text form, give the content back.
::testing::AssertionResult survivesSaveAndReload(const IniFile& ini, const std::string& file) {
  const std::string content = contentOf(ini);
  // A fresh file each time: rewriting a truncated one makes some file systems flush it.
  std::filesystem::remove(file);
  if (!ini.saveFile(file)) return ::testing::AssertionFailure() << "not saved";
  IniFile fromFile;
  fromFile.loadFile(file, true);
  if (contentOf(fromFile) != content)
    return ::testing::AssertionFailure() << "through a file:\n" << content << "became\n" << contentOf(fromFile);
  IniFile fromText;
  fromText.loadFromString(textOf(ini), true);
  if (contentOf(fromText) != content)
    return ::testing::AssertionFailure() << "through a text:\n" << content << "became\n" << contentOf(fromText);
  return ::testing::AssertionSuccess();
}

class IniFileTest : public ::testing::Test {
 protected:
  // Writes the bytes to a scratch file and loads it into ini_.
  bool loadText(const std::string& bytes) {
    testsupport::writeFile(dir_.path() / "in.ini", bytes);
    return ini_.loadFile(dir_.file("in.ini"), true);
  }
  std::string saveAndRead() {
    EXPECT_TRUE(ini_.saveFile(dir_.file("out.ini")));
    return testsupport::readFile(dir_.path() / "out.ini");
  }

  testsupport::TempDir dir_;
  IniFile ini_;
};

TEST_F(IniFileTest, ChangedFileKeepsCommentsOrderAndCrLf) {
  ASSERT_TRUE(loadText(
      "# top comment\r\n"
      "version = 2\r\n"
      "\r\n"
      "[General]\r\n"
      "   # indented comment\r\n"
      "  key1\t=\tvalue1   \r\n"
      "key2 =  spaced value  \r\n"
      "System SW=1.2=3\r\n"
      "dup=first\r\n"
      "dup=second\r\n"
      "[Other] trailing text\r\n"
      "a=\r\n"
      "# last line without line end"));
  ini_.setString("General", "key1", "changed");
  ini_.setInt("Other", "added", -7);
  EXPECT_EQ(saveAndRead(),
            "# top comment\r\n"
            "version=2\r\n"
            "[General]\r\n"
            "   # indented comment\r\n"
            "key1=changed\r\n"
            "key2=spaced value\r\n"
            "System SW=1.2=3\r\n"
            "dup=first\r\n"
            "dup=second\r\n"
            "[Other]\r\n"
            "a=\r\n"
            "# last line without line end\r\n"
            "added=-7\r\n");
  EXPECT_EQ(ini_.getString("General", "dup", ""), "first");
  EXPECT_EQ(ini_.getString("General", "System SW", ""), "1.2=3");
}

TEST_F(IniFileTest, NormalisedFileSavesByteForByte) {
  const std::string text =
      "version=2\r\n# Since version 2 ...\r\n[A]\r\nk=v\r\n  # note\r\n[A]\r\nk=w\r\n[]\r\nu=1\r\n[B]\r\n";
  ASSERT_TRUE(loadText(text));
  EXPECT_EQ(saveAndRead(), text);
  EXPECT_EQ(ini_.getNumSections(), 5u);
  EXPECT_EQ(ini_.getString("A", "k", ""), "v");
  // Both loaders accept LF line ends as well.
  ASSERT_TRUE(loadText("[A]\nk=v\n"));
  EXPECT_EQ(saveAndRead(), "[A]\r\nk=v\r\n");
}

TEST_F(IniFileTest, LoadResultsAndEmptyInputs) {
  // Comments alone: no productive line, yet the comments are kept and written back.
  EXPECT_FALSE(loadText("# one\n\n  # two\n"));
  EXPECT_EQ(textOf(ini_), "# one\n  # two\n");
  EXPECT_FALSE(loadText(""));
  EXPECT_EQ(ini_.getNumSections(), 1u);
  EXPECT_FALSE(ini_.loadFromString("", true));
  EXPECT_EQ(ini_.getNumSections(), 0u);
  EXPECT_TRUE(loadText("novalue\n"));  // a key line without "=" counts, but is dropped
  EXPECT_EQ(textOf(ini_), "");
  EXPECT_FALSE(ini_.loadFile(dir_.file("missing.ini"), true));
  EXPECT_EQ(ini_.getNumSections(), 0u);
  EXPECT_FALSE(ini_.loadFile(dir_.str(), true));  // a folder is no file
}

TEST(IniFile, LineClassification) {
  struct Case {
    std::string text;
    bool result;
    std::string written;
  } cases[] = {
      {";x=1\n;dropped\n", true, ";x=1\n"},             // ";" starts no comment
      {"[Open name\nk=v", true, "[Open name]\nk=v\n"},  // no "]": the rest of the line
      {"[ spaced ]\nk=v", true, "[ spaced ]\nk=v\n"},
      {"=value\n", true, "=value\n"},
      {"k = \t\n", true, "k=\n"},
      {"[]\nk=v\n", true, "[]\nk=v\n"},
      {"Comment=[not a section]\n", true, "Comment=[not a section]\n"},
      {"Comment=# a comment\n", true, "# a comment\n"},
      {"Comment=\n", true, "Comment=\n"},
  };
  for (const auto& c : cases) {
    IniFile ini;
    EXPECT_EQ(ini.loadFromString(c.text, true), c.result) << c.text;
    EXPECT_EQ(textOf(ini), c.written) << c.text;
    // What is written reads back to the same text.
    IniFile again(textOf(ini));
    EXPECT_EQ(textOf(again), c.written) << c.text;
  }
}

TEST_F(IniFileTest, LineEndsOfTheTwoLoaders) {
  // loadFile splits at LF only; loadFromString at every CR or LF.
  EXPECT_TRUE(loadText("a=1\rb=2\r"));
  EXPECT_EQ(ini_.getString("", "a", "?"), "1\rb=2");
  IniFile fromString("a=1\rb=2\r\r\n\nc=3");
  EXPECT_EQ(fromString.getString("", "b", "?"), "2");
  EXPECT_EQ(fromString.getString("", "c", "?"), "3");
}

TEST(IniFile, TypedGetters) {
  IniFile ini(
      "[N]\nhex=0x1A\noct=010\nbad8=08\nmixed=12abc\nletters=abc\nempty=\nneg= -5\n"
      "big=99999999999\nsmall=-99999999999\nu64max=18446744073709551615\nu64over=18446744073709551616\n"
      "minus=-1\n"
      "[F]\ndot=1.5\ncomma=1,5\nexp=1e3\nword=abc\nhuge=1e300\n"
      "[B]\nt1=true\nt2=TRUE\nt3=1\nf1=false\nf2=FALSE\nf3=0\nmixed=True\nyes=yes\n");
  struct IntCase {
    const char* key;
    int32_t def, out;
  } ints[] = {{"hex", 9, 26},       {"oct", 9, 8},         {"bad8", 9, 0},
              {"mixed", 9, 12},     {"letters", 9, 0},     {"empty", 9, 9},
              {"neg", 9, -5},       {"big", 9, std::numeric_limits<int32_t>::max()},
              {"missing", 9, 9},    {"small", 9, std::numeric_limits<int32_t>::min()}};
  for (const auto& c : ints) EXPECT_EQ(ini.getInt("N", c.key, c.def), c.out) << c.key;
  EXPECT_EQ(ini.getInt("nosection", "hex", 4), 4);

  const uint64_t max64 = std::numeric_limits<uint64_t>::max();
  EXPECT_EQ(ini.getUInt64("N", "u64max", 1), max64);
  EXPECT_EQ(ini.getUInt64("N", "u64over", 1), max64);
  EXPECT_EQ(ini.getUInt64("N", "minus", 1), max64);  // negated modulo 2^64
  EXPECT_EQ(ini.getUInt64("N", "oct", 1), 10u);      // base 10 only
  EXPECT_EQ(ini.getUInt64("N", "empty", 1), 1u);

  EXPECT_FLOAT_EQ(ini.getFloat("F", "dot", 0), 1.5f);
  EXPECT_FLOAT_EQ(ini.getFloat("F", "comma", 0), 1.5f);
  EXPECT_FLOAT_EQ(ini.getFloat("F", "exp", 0), 1000.0f);
  EXPECT_FLOAT_EQ(ini.getFloat("F", "word", 7), 0.0f);
  EXPECT_FLOAT_EQ(ini.getFloat("N", "empty", 7), 7.0f);
  EXPECT_EQ(ini.getFloat("F", "huge", 0), std::numeric_limits<float>::infinity());

  for (const char* k : {"t1", "t2", "t3"}) EXPECT_TRUE(ini.getBool("B", k, false)) << k;
  for (const char* k : {"f1", "f2", "f3"}) EXPECT_FALSE(ini.getBool("B", k, true)) << k;
  for (bool def : {false, true}) {
    EXPECT_EQ(ini.getBool("B", "mixed", def), def);
    EXPECT_EQ(ini.getBool("B", "yes", def), def);
    EXPECT_EQ(ini.getBool("B", "missing", def), def);
  }

  EXPECT_EQ(ini.getString("N", "empty", "def"), "");
  EXPECT_EQ(ini.getString("N", "missing", "def"), "def");
  EXPECT_EQ(ini.getBytes("N", "hex"), (std::vector<uint8_t>{'0', 'x', '1', 'A'}));
  EXPECT_TRUE(ini.getBytes("N", "missing").empty());
  EXPECT_EQ(ini.getNumSections(), 4u);  // getters add nothing
}

// Numbers read and write the same under a host locale with "," as decimal separator.
TEST(IniFile, FloatsIgnoreTheProcessLocale) {
  // The host may have no such locale installed; then build one in the scratch folder.
  testsupport::TempDir dir;
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") &&
      testsupport::runCommand("localedef -i de_DE -f UTF-8 '" + dir.file("de_DE.UTF-8") + "' >/dev/null 2>&1") == 0) {
    testsupport::ScopedEnv locales("LOCPATH", dir.str());
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  }
  if (std::localeconv()->decimal_point[0] != ',') GTEST_SKIP() << "no locale with a decimal comma";
  IniFile ini("a=1.5\nb=2,25\n");
  ini.setFloat("", "c", 3.75f);
  const float a = ini.getFloat("", "a", 0), b = ini.getFloat("", "b", 0);
  const std::string c = ini.getString("", "c", "");
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_FLOAT_EQ(a, 1.5f);
  EXPECT_FLOAT_EQ(b, 2.25f);
  EXPECT_EQ(c, "3.75");
}

TEST(IniFile, Setters) {
  IniFile ini("[S]\na=1\n# first\nb=2\n# second\n");
  ini.setInt("S", "a", -42);          // replaced in place
  ini.setUInt64("S", "c", 18446744073709551615ull);  // appended to its section
  ini.setBool("T", "flag", true);     // new section at the end
  ini.setComment("S", "replaced");    // first comment of the section
  ini.setComment("T", "#as is");
  ini.setFloat("T", "f1", 1.5f);
  ini.setFloat("T", "f2", 123456789.0f);
  ini.setFloat("T", "f3", 0.0000001f);
  ini.setFloat("T", "f4", -2.0f);
  EXPECT_EQ(textOf(ini),
            "[S]\na=-42\n# replaced\nb=2\n# second\nc=18446744073709551615\n"
            "[T]\nflag=true\n#as is\nf1=1.5\nf2=1.23457e+08\nf3=1e-07\nf4=-2\n");
  EXPECT_EQ(ini.getUInt64("S", "c", 0), 18446744073709551615ull);
  EXPECT_EQ(ini.getString("S", IniFile::kCommentKey, ""), "# replaced");
}

// Without a leading unnamed section, one made by a setter goes first: it has no header
// line, so anywhere else its entries would read back into the section before it.
TEST(IniFile, UnnamedSectionMadeBySetterComesFirst) {
  IniFile ini;
  ini.setString("General", "name", "x");
  ini.setInt("", "version", 2);
  ini.addComment("", "Since version 2");
  EXPECT_EQ(textOf(ini), "version=2\n# Since version 2\n[General]\nname=x\n");
  IniFile back(textOf(ini));
  EXPECT_TRUE(back.isVersion(2));
  EXPECT_FALSE(back.isVersion(1));
  EXPECT_EQ(back.getString("General", "version", "none"), "none");
  EXPECT_FALSE(IniFile().isVersion(2));
  EXPECT_TRUE(IniFile().isVersion(-1));  // a missing version reads as the default -1
}

TEST(IniFile, LookupAndIteration) {
  IniFile ini("top=1\n[A]\nk=v1\n[B]\n[A]\nk=v2\n");
  ASSERT_EQ(ini.getNumSections(), 4u);
  EXPECT_EQ(ini.getSectionCount(), 4u);
  EXPECT_EQ(ini.getSectionName(0), "");
  EXPECT_EQ(ini.getSectionName(3), "A");
  EXPECT_EQ(ini.getSectionName(4), "");
  EXPECT_EQ(ini.findSection("A") - ini.begin(), 1);
  EXPECT_EQ(ini.findSection("missing"), ini.end());
  ASSERT_NE(ini.findEntry("A", "k"), nullptr);
  EXPECT_EQ(ini.findEntry("A", "k")->value, "v1");
  EXPECT_EQ(ini.findEntry("B", "k"), nullptr);
  EXPECT_EQ(ini.findEntry("missing", "k"), nullptr);
  ASSERT_NE(ini.getSection("B"), nullptr);
  EXPECT_TRUE(ini.getSection("B")->empty());
  EXPECT_EQ(ini.getSection("missing"), nullptr);
  std::string keys;
  for (const auto& section : ini)
    for (const auto& e : section.entries) keys += section.name + "." + e.key + "=" + e.value + ";";
  EXPECT_EQ(keys, ".top=1;A.k=v1;A.k=v2;");
  // Names and keys are exact: no trimming, no case folding.
  EXPECT_EQ(ini.getString("a", "k", "-"), "-");
  EXPECT_EQ(ini.getString("A", "K", "-"), "-");
}

// Appending keeps keys that are there already, with the setters' checks; lookups by name stay
// right when an unnamed section is put in front of the named ones.
TEST(IniFile, AppendedEntriesAndLookupsAfterSectionsMove) {
  IniFile ini;
  ini.setString("A", "k", "1");
  ini.setString("B", "k", "2");
  EXPECT_TRUE(ini.appendEntry("A", "k", "again"));
  EXPECT_TRUE(ini.appendEntry("C", IniFile::kCommentKey, "# note"));
  EXPECT_FALSE(ini.appendEntry("A", "k", "line\nbreak"));
  EXPECT_FALSE(ini.appendEntry("A", "k=", "v"));
  EXPECT_FALSE(ini.appendEntry("D]", "k", "v"));
  ini.setInt("", "version", 2);
  EXPECT_EQ(textOf(ini), "version=2\n[A]\nk=1\nk=again\n[B]\nk=2\n[C]\n# note\n");
  EXPECT_EQ(ini.getString("B", "k", "-"), "2");
  EXPECT_EQ(ini.findSection("C") - ini.begin(), 3);
  ini.setString("B", "k", "3");
  EXPECT_EQ(ini.getString("B", "k", "-"), "3");
  EXPECT_EQ(textOf(IniFile(textOf(ini))), textOf(ini));
}

// Lookups of a changeable file hand out nothing to write through: a line break, separator or
// NUL can reach the content only past the setters' checks, and there is no such way.
TEST(IniFile, LookupsOfAChangeableFileAreReadOnly) {
  using File = IniFile&;
  EXPECT_TRUE((std::is_same_v<decltype(std::declval<File>().findEntry("", "")), const IniFile::Entry*>));
  EXPECT_TRUE((std::is_same_v<decltype(std::declval<File>().getSection("")), const IniFile::EntryList*>));
  EXPECT_TRUE((std::is_same_v<decltype(std::declval<File>().findSection("")), IniFile::SectionList::const_iterator>));
  EXPECT_TRUE((std::is_same_v<decltype(std::declval<File>().begin()), IniFile::SectionList::const_iterator>));
  EXPECT_TRUE((std::is_same_v<decltype(std::declval<File>().end()), IniFile::SectionList::const_iterator>));
}

TEST_F(IniFileTest, SaveFailsWhereNoFileCanBeWritten) {
  IniFile ini("k=v\n");
  EXPECT_FALSE(ini.saveFile(dir_.file("no/such/folder/x.ini")));
  EXPECT_FALSE(ini.saveFile(dir_.str()));
  if (testsupport::runCommand("test -w /dev/full") == 0) {
    EXPECT_FALSE(ini.saveFile("/dev/full"));
  }
}

// A setter stores only what a save and reload gives back unchanged: no line breaks or NUL
// anywhere, no "]" in a section name, no "=" in a key nor a key that reads as a comment or
// section line, and no blanks that the loader trims. Anything else leaves the object as it was.
TEST(IniFile, SettersKeepOnlyWhatReadsBack) {
  using Set = std::function<bool(IniFile&)>;
  struct Case {
    const char* what;
    Set set;
    bool accepted;
  } cases[] = {
      {"injected section", [](IniFile& i) { return i.setString("S", "inj", "x\r\n[Evil]\r\nadmin=1"); }, false},
      {"LF in value", [](IniFile& i) { return i.setString("S", "k", "a\nb"); }, false},
      {"CR in value", [](IniFile& i) { return i.setString("S", "k", "a\rb"); }, false},
      {"NUL in value", [](IniFile& i) { return i.setString("S", "k", std::string("a\0b", 3)); }, false},
      {"leading blank of value", [](IniFile& i) { return i.setString("S", "k", " v"); }, false},
      {"trailing tab of value", [](IniFile& i) { return i.setString("S", "k", "v\t"); }, false},
      {"] in section", [](IniFile& i) { return i.setString("a]b", "k", "v"); }, false},
      {"LF in section", [](IniFile& i) { return i.setString("a\nb", "k", "v"); }, false},
      {"NUL in section", [](IniFile& i) { return i.setString(std::string("a\0", 2), "k", "v"); }, false},
      {"= in key", [](IniFile& i) { return i.setString("S", "a=b", "v"); }, false},
      {"# starts key", [](IniFile& i) { return i.setString("S", "#k", "v"); }, false},
      {"[ starts key", [](IniFile& i) { return i.setString("S", "[k", "v"); }, false},
      {"blank before key", [](IniFile& i) { return i.setString("S", " k", "v"); }, false},
      {"blank after key", [](IniFile& i) { return i.setString("S", "k ", "v"); }, false},
      {"CR in key", [](IniFile& i) { return i.setString("S", "k\r", "v"); }, false},
      {"setInt, = in key", [](IniFile& i) { return i.setInt("S", "k=", 1); }, false},
      {"setUInt64, ] in section", [](IniFile& i) { return i.setUInt64("]", "k", 1); }, false},
      {"setBool, # starts key", [](IniFile& i) { return i.setBool("S", "#", true); }, false},
      {"setFloat, LF in key", [](IniFile& i) { return i.setFloat("S", "k\n", 1.5f); }, false},
      {"comment with LF", [](IniFile& i) { return i.setComment("S", "one\n[Evil]"); }, false},
      {"comment, ] in section", [](IniFile& i) { return i.setComment("x]y", "c"); }, false},
      {"Comment key, value with trailing blank", [](IniFile& i) { return i.setString("S", "Comment", "x "); }, false},

      {"= and # in value", [](IniFile& i) { return i.setString("S", "k", "#a=b[c]"); }, true},
      {"empty value", [](IniFile& i) { return i.setString("S", "k", ""); }, true},
      {"blanks inside key", [](IniFile& i) { return i.setString("S", "System SW", "1.2"); }, true},
      {"; starts key", [](IniFile& i) { return i.setString("S", ";k", "v"); }, true},
      {"[ and # inside key", [](IniFile& i) { return i.setString("S", "a[#]", "v"); }, true},
      {"empty key", [](IniFile& i) { return i.setString("S", "", "v"); }, true},
      {"blanks and [ in section", [](IniFile& i) { return i.setString(" a [b ", "k", "v"); }, true},
      {"unnamed section", [](IniFile& i) { return i.setString("", "k", "v"); }, true},
      {"comment with blanks at its ends", [](IniFile& i) { return i.setComment("S", " note "); }, true},
      {"indented comment as is", [](IniFile& i) { return i.setString("S", "Comment", "  # note "); }, true},
      {"Comment key as a key line", [](IniFile& i) { return i.setString("T", "Comment", "[x]"); }, true},
      {"empty comment", [](IniFile& i) { return i.setComment("T", ""); }, true},
      {"numbers",
       [](IniFile& i) { return i.setInt("N", "i", -5) && i.setUInt64("N", "u", 7) && i.setFloat("N", "f", 0.5f); },
       true},
      {"boolean", [](IniFile& i) { return i.setBool("S", "k", false); }, true},
  };
  testsupport::TempDir dir;
  for (const auto& c : cases) {
    IniFile ini("[S]\nk=v\n# note\n[T]\n");
    const std::string before = textOf(ini);
    EXPECT_EQ(c.set(ini), c.accepted) << c.what;
    if (!c.accepted) {
      EXPECT_EQ(textOf(ini), before) << c.what;
      continue;
    }
    EXPECT_NE(textOf(ini), before) << c.what;
    EXPECT_TRUE(survivesSaveAndReload(ini, dir.file("x.ini"))) << c.what;
  }
}

// Every text of up to three characters from those the syntax gives a meaning, in every place a
// setter takes a text: stored and kept by a save and reload, or refused with nothing changed.
TEST(IniFile, EverySetterTextSurvivesASaveOrIsRefused) {
  const std::string alphabet("a =[]#;\t\r\n\0", 11);
  std::vector<std::string> texts{""};
  for (size_t begin = 0, length = 1; length <= 3; ++length) {
    const size_t end = texts.size();
    for (size_t i = begin; i < end; ++i)
      for (char c : alphabet) texts.push_back(texts[i] + c);
    begin = end;
  }
  using Set = std::function<bool(IniFile&, const std::string&)>;
  const std::pair<const char*, Set> setters[] = {
      {"section", [](IniFile& i, const std::string& t) { return i.setString(t, "k", "v"); }},
      {"key", [](IniFile& i, const std::string& t) { return i.setString("S", t, "v"); }},
      {"value", [](IniFile& i, const std::string& t) { return i.setString("S", "k", t); }},
      {"comment key's value",
       [](IniFile& i, const std::string& t) { return i.setString("S", IniFile::kCommentKey, t); }},
      {"comment", [](IniFile& i, const std::string& t) { return i.setComment("S", t); }},
      {"number's key", [](IniFile& i, const std::string& t) { return i.setInt("T", t, 3); }},
      {"boolean's section", [](IniFile& i, const std::string& t) { return i.setBool(t, "b", true); }},
  };
  testsupport::TempDir dir;
  const std::string file = dir.file("x.ini");
  for (const auto& [place, set] : setters) {
    for (const std::string& text : texts) {
      const std::string what = std::string(place) + " \"" + shown(text) + "\"";
      IniFile ini("[S]\nk=v\n# note\n");
      const std::string before = textOf(ini);
      if (!set(ini, text)) {
        ASSERT_EQ(textOf(ini), before) << what;
        continue;
      }
      ASSERT_TRUE(survivesSaveAndReload(ini, file)) << what;
    }
  }
}

}  // namespace

}  // namespace IniFileTest
