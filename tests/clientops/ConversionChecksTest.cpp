// The checks before a conversion, the judgement at its end, the set in the log, and the UTC
// offsets of time-zone rules, against a host that records what the client would have shown.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "client/base/ClientErrorTexts.h"
#include "client/base/ClientLanguage.h"
#include "clientops/ConversionChecks.h"
#include "clientops/ConversionHost.h"
#include "clientops/ConversionOutputFiles.h"
#include "clientops/ConversionResult.h"
#include "conversion/base/FormatInfo.h"
#include "conversion/base/FormatRegistry.h"
#include "conversion/sets/ConversionSet.h"
#include "conversion/sets/ConversionSetRegistry.h"
#include "device/base/ChannelTypeCodes.h"
#include "support/TempDir.h"

namespace ConversionChecksTest {

namespace fs = std::filesystem;

// The client's side as the checks and the judgement see it.
class RecordingHost final : public ConversionHost {
 public:
  int32_t initState() override { return init; }
  void setLastError(int32_t code, const std::string& text) override {
    // A later error overwrites an earlier one, so the tests see just the final code and detail.
    errorCode = code;
    errorText = text;
  }
  int32_t lastErrorCode() override { return errorCode; }
  // Code and detail on separate lines, for example "91", a line break, then "a:b".
  std::string lastErrorText() override { return std::to_string(errorCode) + "\n" + errorText; }
  // Only the Error level goes to errorLines. Whatever else is logged, warnings included, lands in
  // infoLines.
  void writeLog(LogLevel level, std::string_view, std::string_view text) override {
    (level == LogLevel::Error ? errorLines : infoLines).emplace_back(text);
  }
  bool isTraceCutterStorageActive() override { return traceCutter; }
  std::string convertedTracesNamePattern() override { return pattern; }
  void showStatusText(const std::string& text) override { statusTexts.push_back(text); }
  // The kind is kept in front of the text, so a message of kind 2 reads "2:" and then its words.
  void showMessage(int32_t kind, const std::string& text) override { messages.push_back(std::to_string(kind) + ":" + text); }
  bool showProgress(int32_t percent, const std::string&) override {
    progress.push_back(percent);
    return true;
  }
  void sendRemoteControlText(const std::string& text) override { remoteTexts.push_back(text); }
  // Goes into the same list a test fills beforehand, which is how an entry added by the judgement
  // itself becomes visible.
  void addConversionError(int32_t code, const std::string& text) override { errors.emplace_back(code, text); }
  std::vector<ErrorEntry> conversionErrors() override { return errors; }
  // Repeated lines are kept as they come. Showing a line once is left to the code that builds the
  // warning.
  void addConversionWarning(const std::string& text) override { warnings.push_back(text); }
  std::vector<std::string> conversionWarnings() override { return warnings; }
  bool isConversionCancelled() override { return cancelled; }
  void setConversionCancelled() override { cancelled = true; }
  bool isDiskSpaceShort() override { return diskShort; }
  UnwrittenCounts unwrittenMessageCounts() override { return unwritten; }
  std::string conversionLogFileName() override { return logFileName; }

  // The value with which the checks pass. The case with 0 is refused as not initialised.
  int32_t init = 2;
  int32_t errorCode = 0;
  std::string errorText;
  bool traceCutter = false;
  std::string pattern = "Converted_Traces_%N_%T.zip";
  bool cancelled = false;
  bool diskShort = false;
  std::vector<ErrorEntry> errors;
  std::vector<std::string> warnings;
  UnwrittenCounts unwritten;
  // Set by default, so a warning about refused messages ends with this name unless a test clears
  // it.
  std::string logFileName = "/out/Conversion_x.txt";
  std::vector<std::string> errorLines, infoLines, statusTexts, messages, remoteTexts;
  std::vector<int32_t> progress;
};

// Gives each test a conversion set that is known to the registry, together with a temporary folder
// and a fresh host.
class Registered : public ::testing::Test {
 protected:
  // The set has to come from the registry, since a set that was freed there fails the check with
  // code 33. English is chosen because the expected log lines are English.
  Registered() : set(ConversionSetRegistry::create()) { ClientLanguage::setLanguageID(ClientLanguage::kEnglish); }
  ~Registered() override { ConversionSetRegistry::free(set); }

  testsupport::TempDir dir;
  RecordingHost host;
  // Obtained from the registry and given back in the destructor, so a test must not free it
  // itself.
  ConversionSet* set;
};

// A target of exactly `length` characters below the temporary folder.
std::string targetOfLength(const testsupport::TempDir& dir, size_t length) {
  // The requested length has to be at least that of the folder plus the slash. The subtraction
  // below is unsigned and would wrap to a huge count otherwise. With a prefix of 21 characters,
  // 247 is reached by adding 226 times 'a'.
  std::string target = dir.str() + "/";
  target += std::string(length - target.size(), 'a');
  return target;
}

TEST_F(Registered, EachFailedPreconditionLeavesItsCodeAndDetail) {
  fs::create_directories(dir.path());
  // A plain file where a folder would be needed, so that "file/sub" can't be created.
  std::ofstream(dir.file("file")) << "x";
  // Shared by the first case, which must not create it, and the released set, which does. The
  // first case therefore has to stay ahead of the other in the table.
  const std::string ok = dir.file("out");
  const struct Case {
    const char* name;
    int32_t init;
    std::string target;
    bool released;
    bool result;
    int32_t code;
    std::string detail;
    bool created;
    const char* errorLine;
  } cases[] = {
      {"not initialised", 0, ok, false, false, 29, "", false, "KRNXClient instance not initialised"},
      {"247 characters pass", 2, targetOfLength(dir, 247), false, true, 0, "", true, nullptr},
      {"248 characters", 2, targetOfLength(dir, 248), false, false, 26, targetOfLength(dir, 248), false, nullptr},
      {"folder below a file", 2, dir.file("file/sub"), false, false, 20, dir.file("file/sub"), false,
       "Failed to create target directory: "},
      {"released set", 2, ok, true, false, 33, "", true, nullptr},
      {"normalised target", 2, dir.str() + "/x/../out2/.", false, true, 0, "", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost h;
    h.init = c.init;
    ConversionSet* probe = ConversionSetRegistry::create();
    // From here on the pointer only stands for a set the registry no longer holds. The case
    // expects the target folder to exist all the same, so the set is judged after the folder was
    // made.
    if (c.released) ConversionSetRegistry::free(probe);
    EXPECT_EQ(ConversionChecks::checkConversionConditions(h, probe, c.target), c.result);
    // A released set was already freed above, so each probe is freed exactly once.
    if (!c.released) ConversionSetRegistry::free(probe);
    EXPECT_EQ(h.errorCode, c.code);
    EXPECT_EQ(h.errorText, c.detail);
    // Resolves the path by its text alone: "x/../out2/." becomes "out2/" without a folder x having
    // to exist.
    const std::string normalised = fs::path(c.target).lexically_normal().string();
    EXPECT_EQ(fs::is_directory(normalised), c.created) << normalised;
    // Just the beginning is compared, because the path of the target may follow it. The target of
    // 248 characters leaves a code but no log line.
    if (c.errorLine != nullptr) {
      ASSERT_EQ(h.errorLines.size(), 1u);
      EXPECT_EQ(h.errorLines[0].rfind(c.errorLine, 0), 0u) << h.errorLines[0];
    } else {
      EXPECT_TRUE(h.errorLines.empty());
    }
    // A failed check shows nothing and sends nothing.
    EXPECT_TRUE(h.statusTexts.empty());
    EXPECT_TRUE(h.remoteTexts.empty());
  }
}

TEST_F(Registered, TraceCutterPatternIsRecordedButDoesNotStopTheRun) {
  // An empty pattern and each of the characters : * ? " < > | make it invalid, while the
  // placeholders %N and %T are accepted.
  const struct Case {
    std::string pattern;
    bool valid;
  } cases[] = {
      {"Converted_%N_%T.zip", true}, {"", false},   {"a:b", false}, {"a*", false}, {"a?", false},
      {"a\"", false},                {"a<", false}, {"a>", false},  {"a|", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    RecordingHost h;
    h.traceCutter = true;
    h.pattern = c.pattern;
    // The check passes with code 91 left behind. The judgement at the end picks up such a leftover
    // and then returns 0 instead of 1.
    EXPECT_TRUE(ConversionChecks::checkConversionConditions(h, set, dir.file("out")));
    EXPECT_EQ(h.errorCode, c.valid ? 0 : 91);
    EXPECT_EQ(h.errorText, c.valid ? "" : c.pattern);
  }
  // Without the trace cutter the pattern is not looked at.
  host.pattern = "a:b";
  // The invalid pattern "a:b" leaves no error here, since this host has traceCutter off.
  EXPECT_TRUE(ConversionChecks::checkConversionConditions(host, set, dir.file("out")));
  EXPECT_EQ(host.errorCode, 0);
}

// ---- the judgement -----------------------------------------------------------------------------

TEST(ConversionJudgement, ResultLastErrorAndTextsFollowTheCollectedState) {
  ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
  using Errors = std::vector<ConversionHost::ErrorEntry>;
  // A cancel gives -1 and code 49 whatever the list holds. Otherwise 101 wins with its own text
  // alone, a list of nothing but 34 keeps 34, and other entries are gathered under 32. Empty texts
  // are left out: "x", "" and "y" become "x" and "y" on two lines.
  const struct Case {
    const char* name;
    Errors errors;
    bool critical;
    bool cancelled;
    bool diskShort;
    int32_t errorBefore;
    int32_t result;
    int32_t code;
    std::string detail;
    const char* status;
    const char* remote;
  } cases[] = {
      {"clean", {}, false, false, false, 0, 1, 0, "", "Conversion finished", ConversionResult::kRemoteFinished},
      {"error left from before", {}, false, false, false, 91, 0, 91, "", "Conversion finished",
       ConversionResult::kRemoteFinished},
      // The last error names what the list holds, so a caller need not read the list.
      {"non-critical entries", {{38, "x"}, {22, ""}, {60, "y"}}, false, false, false, 0, 0, 32, "x\ny",
       "Conversion finished", ConversionResult::kRemoteFinished},
      {"critical entries", {{38, "x"}}, true, false, false, 0, 0, 32, "x", "Error occured - conversion aborted",
       ConversionResult::kRemoteCancelledError},
      {"outputs without data only: their own code", {{34, "BLF: no record of CAN #2"}, {34, "ASC: no record of CAN #2"}},
       false, false, false, 0, 0, 34, "BLF: no record of CAN #2\nASC: no record of CAN #2", "Conversion finished",
       ConversionResult::kRemoteFinished},
      {"101 wins over earlier entries", {{38, "x"}, {101, "/tmp/dump.dmp"}, {22, "y"}}, true, false, false, 0, 0, 101,
       "/tmp/dump.dmp", "Error occured - conversion aborted", ConversionResult::kRemoteCancelledError},
      // A cancel is no silent -1: the code of a cancel, and whose answer it was.
      {"cancelled by a listener", {{38, "x"}}, true, true, false, 0, -1, 49, "Conversion cancelled by a listener's answer",
       "Conversion aborted", ConversionResult::kRemoteCancelledByUser},
      {"full disk", {}, false, true, true, 0, -1, 49, "Conversion cancelled: less than 104857600 bytes free at /out",
       "Conversion aborted", ConversionResult::kRemoteCancelledByUser},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost h;
    h.errors = c.errors;
    h.cancelled = c.cancelled;
    h.diskShort = c.diskShort;
    // Placed directly in the field to stand for an error from before the judgement. With 91 here
    // and no entries, both code and result 0 have to come out.
    h.errorCode = c.errorBefore;
    EXPECT_EQ(ConversionResult::conversionErrorHandling(h, c.critical, "/out"), c.result);
    EXPECT_EQ(h.errorCode, c.code);
    EXPECT_EQ(h.errorText, c.detail);
    EXPECT_EQ(h.statusTexts, std::vector<std::string>{c.status});
    EXPECT_EQ(h.remoteTexts, std::vector<std::string>{c.remote});
    // The progress goes to 100 whenever the run reached its end, even if the result is 0. An
    // aborted or cancelled run reports no progress at all.
    EXPECT_EQ(h.progress, c.result == 1 || std::string(c.status) == "Conversion finished" ? std::vector<int32_t>{100}
                                                                                            : std::vector<int32_t>{});
    if (c.diskShort) {
      ASSERT_FALSE(h.errors.empty());
      // The list was empty in this case, so the entry with code 57 and the target folder was added
      // by the judgement.
      EXPECT_EQ(h.errors.back(), (ConversionHost::ErrorEntry{57, "/out"}));
    }
  }
}

TEST(ConversionJudgement, TheLastErrorShowsTheFirstTenEntriesAndCountsTheRest) {
  std::vector<ConversionHost::ErrorEntry> errors;
  // Twelve entries are two above the limit of ten, which gives the "2 more" expected below.
  for (int i = 1; i <= 12; ++i) errors.emplace_back(38, "entry " + std::to_string(i));
  const std::string text = ConversionResult::errorSummary(errors);
  // Sixteen characters are exactly the first two entries with their line breaks, 7 + 1 + 7 + 1.
  EXPECT_EQ(text.substr(0, 16), "entry 1\nentry 2\n");
  EXPECT_NE(text.find("entry 10\n(2 more in the conversion error list)"), std::string::npos) << text;
  EXPECT_EQ(text.find("entry 11"), std::string::npos);
}

TEST(ConversionJudgement, RefusedMessagesBecomeOneWarningOrderedByChannelAndFormat) {
  FormatInfo blf;
  blf.setId("TESTBLF");
  blf.setDescriptionNames({{"de", "BLF-Datei"}, {"en", "BLF file"}});
  FormatInfo asc;
  asc.setId("TESTASC");
  asc.setDescriptionNames({{"de", "ASC-Datei"}, {"en", "ASC file"}});
  // The warning shows a format by its name in the current language, which it can look up only for
  // a registered format. Otherwise "BLF file" could not stand where the counts say TESTBLF.
  ASSERT_TRUE(registerFormat(blf, nullptr));
  ASSERT_TRUE(registerFormat(asc, nullptr));
  for (const int32_t language : {ClientLanguage::kEnglish, ClientLanguage::kGerman}) {
    ClientLanguage::setLanguageID(language);
    RecordingHost h;
    // Given with LIN ahead of CAN and BLF ahead of ASC. The text has to put CAN #1 first and ASC
    // before BLF under each channel, regardless of the counts.
    h.unwritten = {{"LIN #2", {{"TESTBLF", 3}, {"TESTASC", 1}}}, {"CAN #1", {{"TESTBLF", 7}, {"TESTASC", 2}}}};
    // Refused messages alone don't make a run fail: it returns 1, and the warning carries the
    // news.
    EXPECT_EQ(ConversionResult::conversionErrorHandling(h, false, "/out"), 1);
    const bool german = language == ClientLanguage::kGerman;
    const std::string messages = german ? "Nachrichten" : "messages";
    const std::string a = german ? "ASC-Datei" : "ASC file";
    const std::string b = german ? "BLF-Datei" : "BLF file";
    const std::string text = ConversionResult::warningText(h);
    const std::string lines = "CAN #1: 2 " + messages + " - " + a + "\nCAN #1: 7 " + messages + " - " + b +
                              "\nLIN #2: 1 " + messages + " - " + a + "\nLIN #2: 3 " + messages + " - " + b + "\n";
    // The leading and trailing line breaks in the search make sure the four lines stand as one
    // block with nothing between or directly around them.
    EXPECT_NE(text.find("\n\n" + lines + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - std::string("\n\n/out/Conversion_x.txt").size()), "\n\n/out/Conversion_x.txt");
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0], "2:" + text);
    // The remote side hears of the warnings first, ahead of whatever else the judgement sends.
    EXPECT_EQ(h.remoteTexts.front(), ConversionResult::kRemoteWarnings);
  }
  // The language is set through a static call and lasts beyond this test, and the loop ended with
  // German.
  ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
}

// A conversion log that could not be stored (the host names none) is not where the refused
// messages are: the warning lists them and names no file.
TEST(ConversionJudgement, TheWarningNamesNoConversionLogThatWasNotStored) {
  ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
  RecordingHost h;
  h.unwritten = {{"CAN #1", {{"MDF_CAN_SIG", 7}}}};
  h.logFileName.clear();
  const std::string text = ConversionResult::warningText(h);
  EXPECT_NE(text.find("CAN #1: 7 messages"), std::string::npos) << text;
  // The sentence that introduces the log file has to be gone too, not just the name, or it would
  // point to nothing.
  EXPECT_EQ(text.find(ClientErrorTexts::clientText(ConversionResult::kTextWarningLogFile)), std::string::npos) << text;
  // Without the closing file name the text ends with the line break of the list.
  EXPECT_EQ(text.back(), '\n') << text;
}

// What the bus databases left out is a warning of its own, with or without refused messages:
// the run still succeeds, a line that every span of the run reported shows once, and a long list
// shows its first ten lines and counts the rest.
TEST(ConversionJudgement, WhatTheDatabasesLeftOutIsWarnedAndTheRunSucceeds) {
  ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
  const std::string head = ClientErrorTexts::clientText(ConversionResult::kTextDatabaseLeftOut);
  RecordingHost alone;
  // A run of two spans loads its databases for each.
  for (int span = 0; span < 2; ++span)
    alone.addConversionWarning("CAN #1, /db/a.dbc: line 11: signal \"2nd\" skipped: signal name expected");
  EXPECT_EQ(ConversionResult::conversionErrorHandling(alone, false, "/out"), 1);
  ASSERT_EQ(alone.messages.size(), 1u);
  // The host does name a conversion log, yet the message ends with the database line: the log's
  // name belongs to the refused messages, and there are none here.
  EXPECT_EQ(alone.messages[0],
            "2:" + head + "\n\nCAN #1, /db/a.dbc: line 11: signal \"2nd\" skipped: signal name expected");

  RecordingHost both;
  both.unwritten = {{"CAN #1", {{"MDF_CAN_SIG", 7}}}};
  for (int i = 1; i <= 12; ++i) both.addConversionWarning("CAN #1, /db/a.dbc: line " + std::to_string(i) + ": x");
  const std::string text = ConversionResult::warningText(both);
  // With both kinds present, the refused messages come before the part about the databases.
  EXPECT_LT(text.find("CAN #1: 7 messages"), text.find(head)) << text;
  // Twelve different lines are cut after the tenth. The remainder is counted with a pointer to the
  // client log, not to the conversion error list as for errors.
  EXPECT_NE(text.find("line 10: x\n(2 more in the client log)"), std::string::npos) << text;
  EXPECT_EQ(text.find("line 11: x"), std::string::npos) << text;
}

TEST_F(Registered, TheSetIsLoggedSpanBySpanAndChannelByChannel) {
  // ID ranges and time spans share one numbering in the log, so this range is #1 and the time span
  // is #2.
  set->addRdbIdRange(5, 9);
  // Times are microseconds since the Unix epoch. The two differ by 60000000, one minute, which the
  // log shows as 221320 and 221420 in UTC.
  set->addTimeSpan(1700000000000000ull, 1700000060000000ull, 0);
  set->addChannel(CH_CAN, 0, "BLF", 2, 1, 0, false, 0);
  // Channel indexes start at 0 and are shown from 1, so index 1 reads "LIN #2". An empty format is
  // written as UNDEFINED, and the file ID -1 is printed as it stands.
  set->addChannel(CH_LIN, 1, "", -1, 1, 0, false, 0);
  ConversionResult::conversionSetToLog(host, *set);
  EXPECT_EQ(host.infoLines,
            (std::vector<std::string>{
                "Data selection span #1: Type=ID, Start=5, End=9",
                "Data selection span #2: Type=TIME, Start=20231114_221320 UTC, End=20231114_221420 UTC",
                "Channel CAN #1 -> BLF, FileID: 2",
                "Channel LIN #2 -> UNDEFINED, FileID: -1",
            }));
}

}  // namespace ConversionChecksTest
