#include "common/XmlSafety.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/BinInputStream.hpp>

#include "common/RapidXmlParse.h"
#include "common/SchemaEntityResolver.h"
#include "common/XercesPlatformGuard.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace XmlSafetyTest {
namespace {

using testsupport::TempDir;
using testsupport::writeFile;

// `depth` elements opened by `open` and closed by `close` around an empty element.
std::string nested(int depth, const std::string& open = "<a x='>'>", const std::string& close = "</a>") {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  s += "<b/>";
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

// Declarations and nesting are judged on the tree the parser builds, in its own terms, so no
// guess at its lexing can be walked past: the parser takes a quote inside an element name
// ("<x\">") where a scan of the bytes would see an attribute value begin, and run on to the
// next quote over all the markup between.
TEST(RapidXmlParse, RefusesDoctypesAndDeepNestingAsTheParserSeesThem) {
  struct Case {
    const char* name;
    std::string text;
    const char* refusal;  // a part of the error, or null when accepted
  } cases[] = {
      {"plain", "<?xml version='1.0'?><r a=\"1\"><b/>text</r>", nullptr},
      {"doctype", "<!DOCTYPE r><r/>", "document type declarations are not allowed"},
      {"doctype after a comment", "<!-- c --><!DOCTYPE r [<!ENTITY e 'x'>]><r>&e;</r>", "document type"},
      {"doctype inside an element", "<r><!DOCTYPE r></r>", "document type"},
      // Other declarations are passed over by the parser and never acted on.
      {"entity declaration inside an element", "<r><!ENTITY e 'x'></r>", nullptr},
      {"doctype inside a comment", "<r><!-- <!DOCTYPE r> --></r>", nullptr},
      {"markup inside CDATA", "<r><![CDATA[<!DOCTYPE r><a><a><a>]]></r>", nullptr},
      {"processing instruction", "<?pi <!DOCTYPE?><r/>", nullptr},
      {"depth at the limit", nested(255), nullptr},
      {"one level deeper", nested(256), "elements nested deeper than 256 levels"},
      {"a quoted name around the limit", "<x\">" + nested(254) + "</x\">", nullptr},
      {"a quoted name around one level more", "<x\">" + nested(255) + "</x\">", "nested deeper than 256"},
      // Far beyond what the parser's recursion could take on any stack.
      {"a quoted name around 60000 levels", "<x\">" + nested(60000, "<a>", "</a>") + "</x\">", "nested deeper"},
      {"quoted names 60000 deep", nested(60000, "<x\">", "</x\">"), "nested deeper than 256"},
      {"100000 unclosed", nested(100000, "<a>", ""), "nested deeper"},
      {"self-closing tags do not nest", "<r>" + std::string(1000, ' ') + nested(1) + "<e/><e/><e/></r>", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> buffer;
    rapidxml::xml_document<> doc;
    std::string error;
    EXPECT_EQ(RapidXmlParse::parse(c.text, buffer, doc, error), c.refusal == nullptr) << error;
    if (c.refusal) {
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
      EXPECT_EQ(doc.first_node(), nullptr);
    } else {
      EXPECT_NE(doc.first_node(), nullptr);
    }
  }
}

// What one form of readRegularFile gave: the text form, the raw buffer or the arena's memory
// (whose bytes must end in a zero, and which must be none after a failure).
struct ReadOutcome {
  bool ok = false;
  std::string bytes;
  std::string error;
};

enum class ReadForm { kString, kRaw, kArena };
constexpr ReadForm kReadForms[] = {ReadForm::kString, ReadForm::kRaw, ReadForm::kArena};

std::string nameOf(ReadForm form) {
  return form == ReadForm::kString ? "string" : form == ReadForm::kRaw ? "raw buffer" : "arena";
}

ReadOutcome readAs(ReadForm form, const std::string& path, size_t maxBytes) {
  ReadOutcome out;
  if (form == ReadForm::kString) {
    out.ok = XmlSafety::readRegularFile(path, maxBytes, out.bytes, out.error);
    if (!out.ok) {
      EXPECT_TRUE(out.bytes.empty());
    }
    return out;
  }
  if (form == ReadForm::kArena) {
    ReusedMemory::Arena memory;
    char before = 'x';
    char* bytes = &before;
    size_t size = 99;
    out.ok = XmlSafety::readRegularFile(path, maxBytes, memory, bytes, size, out.error);
    if (out.ok) {
      EXPECT_NE(bytes, nullptr);
      if (bytes) {
        EXPECT_EQ(bytes[size], '\0');
        out.bytes.assign(bytes, size);
      }
    } else {
      EXPECT_EQ(bytes, nullptr);
      EXPECT_EQ(size, 0u);
    }
    return out;
  }
  std::unique_ptr<char[]> bytes;
  size_t size = 99;
  out.ok = XmlSafety::readRegularFile(path, maxBytes, bytes, size, out.error);
  if (out.ok) {
    EXPECT_NE(bytes, nullptr);
    if (bytes) {
      EXPECT_EQ(bytes[size], '\0');
      out.bytes.assign(bytes.get(), size);
    }
  } else {
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0u);
  }
  return out;
}

TEST(XmlSafety, ReadsOnlyRegularFilesUnderTheCap) {
  TempDir dir;
  writeFile(dir.path() / "ok.xml", "12345");
  writeFile(dir.path() / "empty.xml", "");
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string path;
    size_t maxBytes;
    bool ok;
    std::string bytes;  // when ok
    std::string error;  // a part of the error, when not ok
  };
  const Case cases[] = {
      {"at the cap", dir.file("ok.xml"), 5, true, "12345", ""},
      {"over the cap", dir.file("ok.xml"), 4, false, "", dir.file("ok.xml") + ": larger than 4 bytes"},
      {"empty", dir.file("empty.xml"), 5, true, "", ""},
      {"missing", dir.file("missing.xml"), 100, false, "", dir.file("missing.xml") + ": "},
      {"folder", dir.str(), 100, false, "", "not a regular file"},
      {"fifo, without waiting for a writer", dir.file("fifo"), 100, false, "", "not a regular file"},
      {"device", "/dev/zero", 100, false, "", "/dev/zero: not a regular file"},
  };
  for (const ReadForm form : kReadForms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + nameOf(form));
      const ReadOutcome out = readAs(form, c.path, c.maxBytes);
      EXPECT_EQ(out.ok, c.ok);
      if (c.ok) {
        EXPECT_EQ(out.bytes, c.bytes);
      } else {
        EXPECT_NE(out.error.find(c.error), std::string::npos) << out.error;
      }
    }
  }
}

// A file that holds more than its stated size (the kernel's files state none) is read to its
// end, the buffer growing as it goes, and still refused past the cap.
TEST(XmlSafety, ReadsPastTheStatedSizeUnderTheCap) {
  const std::string path = "/proc/version";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in);
  const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(expected.size(), 4u);
  for (const ReadForm form : kReadForms) {
    SCOPED_TRACE(nameOf(form));
    const ReadOutcome whole = readAs(form, path, 4096);
    EXPECT_TRUE(whole.ok) << whole.error;
    EXPECT_EQ(whole.bytes, expected);
    const ReadOutcome cut = readAs(form, path, expected.size() - 1);
    EXPECT_FALSE(cut.ok);
    EXPECT_NE(cut.error.find(path + ": larger than"), std::string::npos) << cut.error;
    EXPECT_TRUE(readAs(form, path, expected.size()).ok);
  }
}

TEST(XmlSafety, Utf8ConversionNeedsNoLocaleOrPlatform) {
  const std::string text = "Grüße € \xF0\x9F\x98\x80";
  const auto wide = XmlSafety::fromUtf8(text);
  EXPECT_EQ(wide.size(), 10u);  // the last character is a surrogate pair
  EXPECT_EQ(XmlSafety::toUtf8(wide.c_str()), text);
  const XMLCh lone[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(XmlSafety::toUtf8(lone), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(XmlSafety::fromUtf8("\xC3"), std::basic_string<XMLCh>(1, 0xFFFD));
  EXPECT_EQ(XmlSafety::toUtf8(nullptr), "");
}

TEST(XmlSafety, PlatformGuardsShareOneCount) {
  const int before = XercesPlatformGuard::activeGuards();
  {
    XercesPlatformGuard a;
    {
      XercesPlatformGuard b;
      EXPECT_EQ(XercesPlatformGuard::activeGuards(), before + 2);
    }
    EXPECT_EQ(XercesPlatformGuard::activeGuards(), before + 1);
  }
  EXPECT_EQ(XercesPlatformGuard::activeGuards(), before);
}

TEST(XmlSafety, SchemaResolverOpensOnlyAllowedFilesFromItsFolders) {
  XercesPlatformGuard platform;
  TempDir dir;
  writeFile(dir.path() / "first dir" / "A.xsd", "first");
  writeFile(dir.path() / "second" / "A.xsd", "second");
  writeFile(dir.path() / "second" / "B.xsd", "b");
  writeFile(dir.path() / "second" / "Other.xsd", "other");
  SchemaEntityResolver resolver({dir.str() + "/first%20dir/", dir.str() + "/second", dir.str() + "/second/"},
                                {"A.xsd", "B.xsd", "Missing.xsd"});
  const auto length = [&](const std::string& reference) -> long {
    std::unique_ptr<xercesc::InputSource> source(resolver.openSchema(reference));
    if (!source) return -1;
    std::unique_ptr<xercesc::BinInputStream> in(source->makeStream());
    XMLByte buffer[64];
    return static_cast<long>(in->readBytes(buffer, sizeof buffer));
  };
  EXPECT_EQ(length("A.xsd"), 5);  // the first folder wins
  EXPECT_EQ(length("B.xsd"), 1);  // found in the second
  // Only the file name of a reference counts: a URL or a path elsewhere is never followed.
  EXPECT_EQ(length("http://127.0.0.1:9/B.xsd"), 1);
  EXPECT_EQ(length("../../etc/B.xsd"), 1);
  EXPECT_EQ(length("Other.xsd"), -1);
  EXPECT_NE(resolver.lastError().find("not allowed"), std::string::npos);
  EXPECT_EQ(length("/etc/passwd"), -1);
  // An allowed schema that no folder holds: the text names it and every folder once, with why.
  EXPECT_EQ(length("Missing.xsd"), -1);
  EXPECT_EQ(resolver.lastError(), "schema not found: Missing.xsd, looked in " + dir.str() +
                                      "/first dir/ (No such file or directory), " + dir.str() +
                                      "/second/ (No such file or directory)");
}

// The setting first, then the environment, then the folder beside the library's own file
// (here the test program's), where a package keeps them: share/KRNXClientLib/xsd.
TEST(XmlSafety, TheDefaultSchemaFolderIsTheSettingThenTheEnvironmentThenTheInstallation) {
  const std::string previous = XmlSafety::defaultSchemaFolder();
  XmlSafety::setDefaultSchemaFolder("");
  const std::string program = std::filesystem::canonical("/proc/self/exe").parent_path().string();
  const std::string installed = XmlSafety::installedSchemaFolder();
  EXPECT_EQ(installed.rfind(program + "/", 0), 0u) << installed;
  EXPECT_EQ(std::filesystem::path(installed).lexically_normal(),
            std::filesystem::path(program).parent_path() / "share" / "KRNXClientLib" / "xsd" / "");
  {
    const testsupport::ScopedEnv unset(XmlSafety::kSchemaFolderVariable, std::nullopt);
    EXPECT_EQ(XmlSafety::defaultSchemaFolder(), installed);
  }
  {
    const testsupport::ScopedEnv moved(XmlSafety::kSchemaFolderVariable, "/moved/schemas");
    EXPECT_EQ(XmlSafety::defaultSchemaFolder(), "/moved/schemas/");
    XmlSafety::setDefaultSchemaFolder("/set/schemas");
    EXPECT_EQ(XmlSafety::defaultSchemaFolder(), "/set/schemas/");
  }
  XmlSafety::setDefaultSchemaFolder(previous);
}

TEST(RapidXmlParse, MalformedAndHostileTextsEndAsErrors) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  } cases[] = {
      {"good", "<r a='1'><b>x</b></r>", true},
      {"malformed", "<r><b></r>", false},
      {"unterminated", "<r", false},
      {"empty", "", false},
      // Deep enough to overflow the parser's stack, were its recursion not bounded.
      {"very deep", std::string(100000 * 3, ' ').replace(0, 0, [] {
         std::string s;
         for (int i = 0; i < 100000; ++i) s += "<a>";
         return s;
       }()),
       false},
      {"doctype", "<!DOCTYPE r [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><r>&e;</r>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> buffer;
    rapidxml::xml_document<> doc;
    std::string error;
    EXPECT_EQ(RapidXmlParse::parse(c.text, buffer, doc, error), c.accepted) << error;
    EXPECT_EQ(error.empty(), c.accepted);
    if (c.accepted) {
      ASSERT_NE(doc.first_node("r"), nullptr);
      EXPECT_STREQ(doc.first_node("r")->first_node("b")->value(), "x");
    }
    // Parsed where it is, the same text gives the same answer and the same error.
    std::string inPlace = c.text;
    rapidxml::xml_document<> docInPlace;
    std::string errorInPlace;
    EXPECT_EQ(RapidXmlParse::parseInPlace(inPlace, docInPlace, errorInPlace), c.accepted) << errorInPlace;
    EXPECT_EQ(errorInPlace, error);
    if (c.accepted) {
      ASSERT_NE(docInPlace.first_node("r"), nullptr);
      EXPECT_STREQ(docInPlace.first_node("r")->first_node("b")->value(), "x");
    }
  }
}

}  // namespace
}  // namespace XmlSafetyTest
