// The data-span download around its pass: the checks before anything is made, the set made in
// a folder or a zip, sorted or unsorted, the texts and display words, the final path, the
// aborted marker in the set's name and its removal when a resumed download completes. The
// pass is a stand-in that stores one file in the set; zips are tested by unzip.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/base/ClientTextTables.h"
#include "client/base/KRNXClientException.h"
#include "clientops/DataSpanDownload.h"
#include "common/LogInstance.h"
#include "platform/Clock.h"
#include "tracefiles/DownloadResumeInfo.h"
#include "tracefiles/OfflineDataSorted.h"
#include "tracefiles/OfflineDataUnsorted.h"
#include "support/TempDir.h"

namespace dataspantest {

namespace fs = std::filesystem;

// Module and folder are the same for each block and the file name comes from the id, so id 3 gives
// "b3.qdt". The two sizes are passed separately, which lets a test tell which of them the download
// added up.
RdbTraceBlock block(uint64_t id, uint64_t fileSize, uint64_t dataSize) {
  RdbTraceBlock b;
  b.DataBaseEntryId = id;
  b.LoggerModuleName = "CAN_1";
  b.FilePath = "can/";
  b.FileName = "b" + std::to_string(id) + ".qdt";
  b.DataFileSize = fileSize;
  b.DataSize = dataSize;
  return b;
}

// A client as the download sees it; every call it hears lands in `calls`.
class FakeHost : public DataSpanDownload::Host {
 public:
  // Keeps only a reference to the folder, so the TempDir must outlive the host. The default pass
  // captures this, so the host has to stay where it was built; a copy's pass would still act on
  // the first host.
  explicit FakeHost(const testsupport::TempDir& dir) : dir_(dir) {
    work_ = dir.file("work");
    fs::create_directories(work_);
    // The default pass stores this file in the set, so it must exist before a download runs.
    testsupport::writeFile(dir.file("payload.bin"), "recorded bytes");
    // The sums differ by size field: 100 + 200 = 300 for DataFileSize and 1000 + 2000 = 3000 for
    // DataSize. The expected totals of the set kinds rest on these numbers.
    blocks.push_back(block(3, 100, 1000));
    blocks.push_back(block(4, 200, 2000));
    // passResult is read when the pass runs, not here, so a test can still change the outcome
    // after building the host.
    pass = [this](bool, RdbTraceBlockTbl&, OfflineDataBase& set, uint64_t) {
      set.addLocalFile(dir_.file("payload.bin"), "data/can/b3.qdt", true, false, false);
      return passResult;
    };
  }

  const LogInstance& log() override { return log_; }
  // The language is looked up at each call, so a test can switch to German after construction and
  // before the run.
  std::string text(int32_t number) override {
    return english ? ClientTextTables::englishText(number) : ClientTextTables::germanText(number);
  }
  int32_t initState() override { return state; }
  bool javaClientMode() override { return javaMode; }
  // The pair holds only the latest error, as a second one overwrites the first; the entry in calls
  // keeps the order but leaves out the text.
  void setLastError(int32_t code, const std::string& text) override {
    lastError = {code, text};
    calls.push_back("error " + std::to_string(code));
  }
  void clearDownloadErrors() override { errors.clear(); }
  void addDownloadError(int32_t code, const std::string& text) override { errors.emplace_back(code, text); }
  void setLastDownloadedPath(const std::string& path) override { lastPath = path; }
  void onProgressText(const std::string& text) override { calls.push_back("text " + text); }
  // The first argument is dropped and "100" is a fixed word of the entry, so a total of 300 is
  // heard as "progress 100 300". Tests can check that completion was reported and its total, not
  // the done count.
  void onDownloadComplete(uint64_t /*done*/, uint64_t total) override {
    calls.push_back("progress 100 " + std::to_string(total));
  }
  void onDownloadSize(uint64_t bytes) override { calls.push_back("size " + std::to_string(bytes)); }
  // Plays the user's reply: the tests use 0 for cancel, negative values for keep and positive ones
  // for replace. The default of -1 keeps the old target, so a run that asks unexpectedly does not
  // end with 1.
  int onFileExists(const std::string& path) override {
    calls.push_back("exists " + path);
    return fileExistsAnswer;
  }
  // Only the last path parts are noted, so expectations need not contain the temporary folder.
  void onFileRenamed(const std::string& from, const std::string& to) override {
    calls.push_back("renamed " + fs::path(from).filename().string() + " > " + fs::path(to).filename().string());
  }
  void showOnDisplays(const std::string& text) override { calls.push_back("display " + text); }
  OfflineDataListener* setListener() override { return nullptr; }
  // The path may be changed through the reference, but this host leaves it as it is; a path over
  // the limit therefore stays too long and the download has to refuse it.
  bool isTargetPathTooLong(std::string& path) override { return path.size() > maxPath; }
  bool checkJumboFrames() override { return true; }
  bool use10GLink() override { return use10G; }
  std::string systemSoftwareVersion() override { return version; }
  void setLink10G(bool on) override { calls.push_back(on ? "link 10G" : "link 1G"); }
  bool stopLoggingDuringDownload() override { return stopLogging; }
  void stopDataLogging() override { calls.push_back("logging stopped"); }
  void startDataLogging() override { calls.push_back("logging started"); }
  void setDownloadSpans(const std::vector<DataSpan>& spans) override { keptSpans = spans; }
  // Looks only at the start of the first span, so the end and further spans do not affect the
  // selection. The list must not be empty, because front() on an empty vector is undefined; the
  // download refuses an empty list with error 47.
  RdbTraceBlockTbl selectBlocks(const std::vector<DataSpan>& spans, std::vector<uint32_t>& sfp) override {
    // The hook comes first, so an exception leaves before sfp is filled or a block is handed out.
    if (throwOnSelect) throwOnSelect();
    sfp = {7};
    // Ids from 100 on name no block of the logger.
    return spans.front().start >= 100 ? RdbTraceBlockTbl{} : blocks;
  }
  bool requestMissingSfpAddresses(const std::vector<uint32_t>&) override { return sfpComplete; }
  void noteConfigBackups(const RdbTraceBlockTbl&) override {}
  // Adds one block of 5 bytes in both size fields. It shows in the sorted total, 3000 + 5 = 3005,
  // while the unsorted total stays at 300.
  RdbTraceBlockTbl pseudoEventBlock(const std::vector<DataSpan>&, const RdbTraceBlockTbl&) override {
    RdbTraceBlockTbl table;
    RdbTraceBlock events = block(0, 5, 5);
    events.LoggerModuleName = "pseudoEventBlock";
    table.push_back(events);
    return table;
  }
  bool checkDiskSpace(const std::string&, uint64_t) override { return diskSpace; }
  OfflineDataBase::FileList collectSetFiles() override { return {}; }
  size_t memberCount() override { return members; }
  uint64_t mainboardSerialNumber() override { return 42; }
  std::string rdbVersion() override { return "1.4.0"; }
  RdbEventTbl rdbEvents() override { return {}; }
  uint64_t latestBlockEndTime() override { return 0; }
  QLXTbl clusterTable() override { return {}; }
  uint32_t maxZipSizeMB() override { return 3891; }
  uint32_t maxSortedFileSizeMB() override { return 100; }
  std::string workingFolder() override { return work_; }
  DownloadResumeInfo* resumeRecord() override { return resume; }
  int32_t prepareNmlDownload(RdbTraceBlockTbl&) override { return nmlResult; }
  // Notes what it was given before it calls the pass, so a pass that throws is still counted and
  // its set kind still known. The set is examined here because it is only reachable by reference
  // during this call.
  int32_t runPass(bool sorted, RdbTraceBlockTbl& passBlocks, OfflineDataBase& set, uint64_t bytes) override {
    passSorted = sorted;
    // The two casts are noted separately: a set of neither type leaves both flags false, which a
    // single flag could not show.
    sortedSet = dynamic_cast<OfflineDataSorted*>(&set) != nullptr;
    unsortedSet = dynamic_cast<OfflineDataUnsorted*>(&set) != nullptr;
    setType = set.getType().value();
    ++passes;
    return pass(sorted, passBlocks, set, bytes);
  }

  // What the test sets.
  int32_t state = DataSpanDownload::kOnline;
  bool javaMode = false;
  bool english = true;
  size_t maxPath = 1000;
  // Off by default, so a test that expects link calls has to switch it on and the others hear
  // none.
  bool use10G = false;
  // The lowest version in these tests that gets the 10G link; tests that only set use10G rely on
  // it.
  std::string version = "5.0.0.40";
  bool stopLogging = false;
  bool sfpComplete = true;
  int fileExistsAnswer = -1;
  bool diskSpace = true;
  size_t members = 1;
  int32_t nmlResult = 1;
  // Outcome of the default pass: 1 completes, 0 fails, -1 is cancelled, -2 is a critical error and
  // -3 is cancelled after errors. The download returns -1 only for -1 and turns -2 and -3 into 0.
  int32_t passResult = 1;
  // Not owned. The test that sets it must keep the record alive for the run and clear the pointer
  // before the record goes if the host is used again.
  DownloadResumeInfo* resume = nullptr;
  RdbTraceBlockTbl blocks;
  // Empty by default, which selectBlocks takes as nothing to throw.
  std::function<void()> throwOnSelect;
  std::function<int32_t(bool, RdbTraceBlockTbl&, OfflineDataBase&, uint64_t)> pass;

  // What it heard.
  std::vector<std::string> calls;
  // Starts as code 0 with empty text, so a case that expects no error can compare with exactly
  // these values.
  std::pair<int32_t, std::string> lastError{0, ""};
  std::vector<std::pair<int32_t, std::string>> errors;
  // A word that is no path of the tests, so an expected path can only come from a call to
  // setLastDownloadedPath.
  std::string lastPath = "untouched";
  std::vector<DataSpan> keptSpans;
  int32_t passes = 0;
  bool passSorted = false;
  bool sortedSet = false;
  bool unsortedSet = false;
  int32_t setType = -1;

 private:
  const testsupport::TempDir& dir_;
  std::string work_;
  LogInstance log_{"client", "dataspan"};
};

// Returns the matching entries in the order they were heard, with the prefix cut off: "size 300"
// with prefix "size " gives "300". An entry that merely contains the prefix further on does not
// match.
std::vector<std::string> callsStartingWith(const std::vector<std::string>& calls, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& c : calls)
    if (c.rfind(prefix, 0) == 0) out.push_back(c.substr(prefix.size()));
  return out;
}

class DataSpanDownloadTest : public ::testing::Test {
 protected:
  // Builds a new download for each run, so what carries over between two runs of a test lies in
  // host_ and on disk, not in the download object.
  int32_t runDownload(const std::string& target, bool sorted) {
    DataSpanDownload download(host_);
    return download.run(spans_, target, sorted);
  }
  // Entries of the folder besides the working folder and the pass's payload.
  std::vector<std::string> setsInDir() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      // Names that begin with a dot are skipped too, so hidden entries do not count as sets.
      if (name != "work" && name != "payload.bin" && name[0] != '.') names.push_back(name);
    }
    // A directory iterator gives no fixed order; without the sort a comparison with a list of
    // names could fail at random.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Must be declared before host_: members are built in this order, and the host's constructor
  // already writes into the folder. On destruction the host goes first, while its reference is
  // still valid.
  testsupport::TempDir dir_;
  FakeHost host_{dir_};
  // One id range from 1 to 10, around the ids 3 and 4 of the host's blocks. Its start is below
  // 100, so the fake host answers with its blocks.
  std::vector<DataSpan> spans_{DataSpan{DataSpan::kIdRange, 1, 10, 0}};
};

// Each row breaks one precondition and expects its result and error, with no pass run. Declining
// for lack of disk space counts as a cancel (-1), while the other refusals return 0.
TEST_F(DataSpanDownloadTest, RefusalsBeforeTheSetLeaveNothingBehind) {
  struct Case {
    const char* name;
    std::function<void(FakeHost&, std::vector<DataSpan>&)> arrange;
    int32_t result;
    int32_t error;
    std::string errorText;
  };
  // The target lies in the fixture's folder and is shared by the rows, though each row has a host
  // with a folder of its own. Something left behind by one row would therefore also show in the
  // next.
  const std::string target = dir_.file("set");
  const std::vector<Case> cases = {
      {"a target path that stays too long", [](FakeHost& h, auto&) { h.maxPath = 5; }, 0, 26, target},
      {"a client not initialised", [](FakeHost& h, auto&) { h.state = DataSpanDownload::kNotInitialised; }, 0, 29,
       ""},
      {"an offline client outside the Java mode", [](FakeHost& h, auto&) { h.state = DataSpanDownload::kOffline; }, 0,
       29, ""},
      {"no span selects a block", [](FakeHost&, std::vector<DataSpan>& s) { s = {{DataSpan::kIdRange, 100, 200, 0}}; },
       0, 45, "downloadDataSpans: no trace block of the logger lies in the 1 span"},
      // Spans that cannot select anything are the caller's mistake, each named.
      {"no span", [](FakeHost&, std::vector<DataSpan>& s) { s.clear(); }, 0, 47, "downloadDataSpans: no span given"},
      {"an unknown span type", [](FakeHost&, std::vector<DataSpan>& s) { s.push_back({7, 1, 2, 0}); }, 0, 47,
       "downloadDataSpans: span 2 of 2: unknown type 7 (0 id range, 1 time span)"},
      {"a reversed span", [](FakeHost&, std::vector<DataSpan>& s) { s = {{DataSpan::kTimeSpan, 20, 10, 0}}; }, 0, 47,
       "downloadDataSpans: span 1 of 1: its start 20 lies after its end 10"},
      {"a logger without SFP address", [](FakeHost& h, auto&) { h.sfpComplete = false; }, 0, 0, ""},
      {"too little disk space, declined", [](FakeHost& h, auto&) { h.diskSpace = false; }, -1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    FakeHost host(dir);
    // A copy, because arrange may clear, replace or extend the spans and the next row needs the
    // original list.
    std::vector<DataSpan> spans = spans_;
    // Set before arrange so that a refusal after the link switch has something to undo; otherwise
    // the link checks below would have nothing to look at.
    host.use10G = true;
    c.arrange(host, spans);
    DataSpanDownload download(host);
    EXPECT_EQ(download.run(spans, target, true), c.result);
    EXPECT_EQ(host.lastError.first, c.error);
    EXPECT_EQ(host.lastError.second, c.errorText);
    EXPECT_EQ(host.passes, 0);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target + ".tmp"));
    EXPECT_TRUE(callsStartingWith(host.calls, "display ").empty());
    // A link switched over is switched back on every way out.
    const auto links = callsStartingWith(host.calls, "link ");
    // A refusal before the switch gives no entries and a later one gives "10G" and "1G", so an odd
    // count means that a switch was left open.
    EXPECT_EQ(links.size() % 2, 0u);
    // back() on an empty vector is undefined, and rows refused before the switch have no link
    // entries.
    if (!links.empty()) {
      EXPECT_EQ(links.back(), "1G");
    }
  }
}

// Offline alone is refused with error 29 in the table of refusals; with the Java mode the same
// state downloads.
TEST_F(DataSpanDownloadTest, AnOfflineClientInJavaModeDownloads) {
  host_.state = DataSpanDownload::kOffline;
  host_.javaMode = true;
  // Link and logging are both asked for, and the default version allows 10G, so the missing calls
  // can only come from the offline state.
  host_.use10G = true;
  host_.stopLogging = true;
  EXPECT_EQ(runDownload(dir_.file("set"), false), 1);
  // Nothing of the loggers is touched for an offline client.
  EXPECT_TRUE(callsStartingWith(host_.calls, "link ").empty());
  EXPECT_TRUE(callsStartingWith(host_.calls, "logging ").empty());
}

// Runs the four combinations of folder or zip and unsorted or sorted, and checks the set kind, its
// final name, the reported sizes and the exact order of texts and display words.
TEST_F(DataSpanDownloadTest, SetsOfEveryKindAreMadeFilledAndNamed) {
  struct Case {
    const char* target;
    bool sorted;
    // Sorted adds 2 and zip adds 1: an unsorted zip is 1, a sorted folder 2 and a sorted zip 3.
    // The check on odd kinds further down relies on this.
    int32_t kind;
    uint64_t bytes;  // DataSize (with the pseudo event block) sorted, DataFileSize unsorted
    const char* finalName;
  };
  for (const Case& c : std::vector<Case>{{"set", false, 0, 300, "set"},
                                         {"set.zip", false, 1, 300, "set.zip"},
                                         {"set", true, 2, 3005, "set"},
                                         {"set.ZIP", true, 3, 3005, "set.zip"}}) {
    SCOPED_TRACE(std::string(c.target) + (c.sorted ? " sorted" : " unsorted"));
    testsupport::TempDir dir;
    FakeHost host(dir);
    DataSpanDownload download(host);
    // Built from the final name, not the requested one: "set.ZIP" is asked for, and the set must
    // be stored and reported as "set.zip".
    const std::string target = dir.file(c.finalName);
    ASSERT_EQ(download.run(spans_, dir.file(c.target), c.sorted), 1) << host.lastError.first << " " << host.lastError.second;
    EXPECT_EQ(host.setType, c.kind);
    EXPECT_EQ(host.passSorted, c.sorted);
    EXPECT_EQ(host.sortedSet, c.sorted);
    EXPECT_EQ(host.unsortedSet, !c.sorted);
    EXPECT_EQ(host.lastPath, target);
    EXPECT_EQ(host.keptSpans.size(), 1u);
    EXPECT_EQ(callsStartingWith(host.calls, "size "), std::vector<std::string>{std::to_string(c.bytes)});
    EXPECT_EQ(callsStartingWith(host.calls, "progress "), std::vector<std::string>{"100 " + std::to_string(c.bytes)});
    EXPECT_EQ(callsStartingWith(host.calls, "text "),
              (std::vector<std::string>{"Determine trace files", "Store configuration files", "Download started",
                                        "Download finished", "Offline data stored at: " + target}));
    EXPECT_EQ(callsStartingWith(host.calls, "display "),
              (std::vector<std::string>{"Downloading data...", "Downloading data    finished"}));
    // An odd kind is a zip, so its content is checked with the unzip tool, which must be
    // installed; an even kind is a folder whose files can be read directly.
    if (c.kind % 2 == 1) {
      std::string out;
      // unzip -t checks the stored data against its checksums and returns 0 only if the archive is
      // intact. Its output goes to a file, so a failure can print it.
      EXPECT_EQ(testsupport::runCommand("unzip -tq '" + target + "' > '" + dir.file("unzip.txt") + "' 2>&1"), 0)
          << testsupport::readFile(dir.file("unzip.txt"));
      EXPECT_EQ(testsupport::runCommand("unzip -l '" + target + "' | grep -q 'data/can/b3.qdt'"), 0);
    } else {
      EXPECT_EQ(testsupport::readFile(target + "/data/can/b3.qdt"), "recorded bytes");
      EXPECT_TRUE(fs::exists(target + "/rdb/rdb.sqlite"));
    }
  }
}

// A target that exists is the host's to decide on: cancel (nothing changes), keep (the download
// fails with the Part's code, the old target as it was), replace (the new set takes its name;
// a download that then fails gives the old one its name back). An empty folder is no target
// that exists. A zip target's missing parent folders are made, as a folder's.
TEST_F(DataSpanDownloadTest, AnExistingTargetIsReplacedKeptOrCancelsAsTheHostAnswers) {
  struct Case {
    const char* name;
    const char* target;
    // The value the host returns from onFileExists: 0 cancels, -1 and -2 keep, 1 and 2 replace.
    int answer;
    int32_t passResult;
    int32_t result;
    int32_t error;
    bool oldStays;  // the old target under its name afterwards
    bool oldAside;  // the old target beside it, under a name of its own
  };
  // A cancelled set is renamed (aborted): the old one gets its name back. One that failed keeps
  // the name for a resume: the old one stays beside it.
  for (const Case& c : std::vector<Case>{{"zip: cancel", "old.zip", 0, 1, -1, 0, true, false},
                                         {"zip: keep", "old.zip", -1, 1, 0, 24, true, false},
                                         {"folder: keep all", "old", -2, 1, 0, 25, true, false},
                                         {"zip: replace", "old.zip", 1, 1, 1, 0, false, false},
                                         {"folder: replace all", "old", 2, 1, 1, 0, false, false},
                                         {"zip: replace, the download is cancelled", "old.zip", 1, -1, -1, 0, true, false},
                                         {"folder: replace, the download is cancelled", "old", 1, -1, -1, 0, true, false},
                                         {"zip: replace, the download fails", "old.zip", 1, 0, 0, 0, false, true},
                                         {"folder: replace, the download fails", "old", 1, 0, 0, 0, false, true}}) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    FakeHost host(dir);
    host.fileExistsAnswer = c.answer;
    host.passResult = c.passResult;
    const std::string target = dir.file(c.target);
    const bool zip = std::string(c.target).ends_with(".zip");
    if (zip) {
      testsupport::writeFile(target, "old set");
    } else {
      fs::create_directories(target);
      // The file makes the folder count as an existing target; an empty one would be used without
      // asking the host.
      testsupport::writeFile(target + "/old.txt", "old set");
    }
    DataSpanDownload download(host);
    EXPECT_EQ(download.run(spans_, target, true), c.result);
    // The host must be asked exactly once, with the full target path, whatever it answers.
    EXPECT_EQ(callsStartingWith(host.calls, "exists "), std::vector<std::string>{target});
    if (c.error != 0) {
      EXPECT_EQ(host.lastError.first, c.error);
      EXPECT_EQ(host.lastError.second, target);
    }
    // The file that holds the old content: the zip itself, or old.txt inside the folder.
    const std::string old = zip ? target : target + "/old.txt";
    // Existence alone is not enough: after a successful zip replace a file of that name exists,
    // but it is the new archive, so the content differs and the result is false. The existence
    // test comes first so that a missing file is not read.
    EXPECT_EQ(fs::exists(old) && testsupport::readFile(old) == "old set", c.oldStays);
    if (c.result == 1) {
      EXPECT_EQ(host.lastPath, target);
      EXPECT_TRUE(zip ? fs::is_regular_file(target) : fs::exists(target + "/rdb/rdb.sqlite"));
    }
    // Counts the old targets set aside. One is expected only where the replacing download failed;
    // after a success or a cancel none may remain.
    size_t aside = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().filename().string().find(".replaced-") == std::string::npos) continue;
      ++aside;
      const std::string kept = zip ? entry.path().string() : entry.path().string() + "/old.txt";
      EXPECT_EQ(testsupport::readFile(kept), "old set");
    }
    EXPECT_EQ(aside, c.oldAside ? 1u : 0u);
  }
  testsupport::TempDir dir;
  FakeHost host(dir);
  fs::create_directories(dir.file("empty"));
  DataSpanDownload download(host);
  // The host would answer -1 here, which makes a download fail, so a result of 1 already shows
  // that the empty folder raised no question.
  EXPECT_EQ(download.run(spans_, dir.file("empty"), false), 1);
  EXPECT_TRUE(callsStartingWith(host.calls, "exists ").empty());
  EXPECT_EQ(download.run(spans_, dir.file("missing/deeper/set.zip"), false), 1)
      << host.lastError.first << " " << host.lastError.second;
  EXPECT_TRUE(fs::is_regular_file(dir.file("missing/deeper/set.zip")));
}

// Checks the order of the logger calls as well as their presence: the link goes up first and comes
// back last, with the logging stop and start in between.
TEST_F(DataSpanDownloadTest, TheLoggersAreGivenBackAsTheyWere) {
  struct Case {
    const char* name;
    std::string version;
    bool stopLogging;
    std::vector<std::string> calls;
  };
  for (const Case& c : std::vector<Case>{
           {"10G from 5.0.0.40, logging stopped", "5.0.0.40", true,
            {"link 10G", "logging stopped", "logging started", "link 1G"}},
           {"no 10G below 5.0.0.40", "5.0.0.39", false, {}},
           {"newer versions compare by number", "5.0.0.100", false, {"link 10G", "link 1G"}}}) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    FakeHost host(dir);
    host.use10G = true;
    host.version = c.version;
    host.stopLogging = c.stopLogging;
    DataSpanDownload download(host);
    EXPECT_EQ(download.run(spans_, dir.file("set"), false), 1);
    // Link and logging entries are gathered in one list; filtering by each prefix separately would
    // lose their order relative to each other.
    std::vector<std::string> loggerCalls;
    for (const std::string& call : host.calls)
      if (call.rfind("link ", 0) == 0 || call.rfind("logging ", 0) == 0) loggerCalls.push_back(call);
    EXPECT_EQ(loggerCalls, c.calls);
  }
}

// Each row ends the pass early and expects the set under the first free marked name. With
// "set_(Aborted)" and "set_(2.Aborted)" taken, attempts 1 and 2 are passed over and the set
// becomes "set_(3.Aborted)".
TEST_F(DataSpanDownloadTest, AnAbortedSetIsMarkedInItsNameNeverOverAnother) {
  struct Case {
    const char* name;
    const char* target;
    int32_t passResult;
    bool english;
    std::vector<std::string> existing;  // names taken before
    int32_t result;
    std::string finalName;
    std::string statusText;
  };
  const std::vector<Case> cases = {
      {"cancelled folder set", "set", -1, true, {}, -1, "set_(Aborted)", "Download aborted"},
      {"cancelled zip set, first name taken", "set.zip", -1, true, {"set_(Aborted).zip"}, -1, "set_(2.Aborted).zip",
       "Download aborted"},
      {"critical error", "set", -2, true, {}, 0, "set_(Aborted)", "Error occurred - download aborted"},
      {"cancelled after errors", "set", -3, true, {"set_(Aborted)", "set_(2.Aborted)"}, 0, "set_(3.Aborted)",
       "Download aborted"},
      {"German names", "set", -1, false, {}, -1, "set_(Abbruch)", "Download abgebrochen"},
      {"a name that carries the marker already", "x_(Aborted)", -1, true, {}, -1, "x_(Aborted)", "Download aborted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    FakeHost host(dir);
    host.passResult = c.passResult;
    host.english = c.english;
    // The taken names are plain files even where the set is a folder, so a name counts as taken
    // whatever kind of entry holds it. The content lets the test see later that they were not
    // overwritten.
    for (const std::string& name : c.existing) testsupport::writeFile(dir.file(name), "another set");
    DataSpanDownload download(host);
    EXPECT_EQ(download.run(spans_, dir.file(c.target), false), c.result);
    EXPECT_TRUE(fs::exists(dir.file(c.finalName)));
    for (const std::string& name : c.existing) EXPECT_EQ(testsupport::readFile(dir.file(name)), "another set");
    EXPECT_EQ(host.lastPath, dir.file(c.finalName));
    const auto texts = callsStartingWith(host.calls, "text ");
    // Searched for rather than compared with the last text, so other texts may follow the status.
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.statusText), texts.end());
    const auto displays = callsStartingWith(host.calls, "display ");
    ASSERT_FALSE(displays.empty());
    // Depends on what the download returned, not on the pass: the row with -3 was cancelled too,
    // but returns 0 and so shows the error words.
    EXPECT_EQ(displays.back(), c.result == -1 ? "Downloading data    canceled by user"
                                              : "Downloading data    canceled (error)");
    const auto renames = callsStartingWith(host.calls, "renamed ");
    // A target that already carries the marker keeps its name, so no rename may be reported;
    // adding another would give "x_(Aborted)_(Aborted)".
    if (c.finalName == c.target) {
      EXPECT_TRUE(renames.empty());
    } else {
      EXPECT_EQ(renames, std::vector<std::string>{std::string(c.target) + " > " + c.finalName});
    }
    EXPECT_TRUE(callsStartingWith(host.calls, "progress ").empty());
  }
}

// A resumed folder set that completes gets its name back and loses its "aborted.txt"; one that
// finishes with errors again keeps both, with the status its pass wrote, so that it can be
// resumed once more.
TEST_F(DataSpanDownloadTest, AResumedFolderSetThatCompletesGetsItsNameBack) {
  // Each round makes a cancelled set first and then resumes it, once with a pass that completes
  // and once with one that ends with errors.
  for (const int32_t resumedResult : {1, 0}) {
    SCOPED_TRACE(resumedResult);
    // Both rounds work in the fixture's folder, so the sets of the first must go; otherwise the
    // second would find "set" as an existing target.
    fs::remove_all(dir_.file("set_(Aborted)"));
    fs::remove_all(dir_.file("set"));
    host_.passResult = -1;
    // The pass leaves the status of a download that did not complete.
    host_.pass = [this](bool, RdbTraceBlockTbl&, OfflineDataBase& set, uint64_t) {
      // The result is read at run time, so this one pass serves both the cancelled run and the
      // resumed one. The status file is written only when the pass does not complete.
      if (host_.passResult != 1) {
        const std::string status = host_.passResult == -1 ? "CANCELLED" : "ERROR";
        testsupport::writeFile(dir_.file("work/aborted.txt"), "Status=" + status + "\r\n");
        set.addLocalFile(dir_.file("work/aborted.txt"), "aborted.txt", true, false, false);
      }
      return host_.passResult;
    };
    ASSERT_EQ(runDownload(dir_.file("set"), false), -1);
    const std::string aborted = dir_.file("set_(Aborted)");
    ASSERT_TRUE(fs::exists(aborted + "/aborted.txt"));

    std::string error;
    // The record is read back from the aborted set on disk, so the set's marked name and content
    // have to be good enough for a resume.
    std::unique_ptr<DownloadResumeInfo> record =
        DownloadResumeInfo::fromSet(aborted, false, dir_.file("work"), nullptr, error);
    ASSERT_NE(record, nullptr) << error;
    host_.resume = record.get();
    host_.passResult = resumedResult;
    // The cancelled run has already noted its own rename and texts; without clearing, they would
    // mix with those of the resumed run.
    host_.calls.clear();
    EXPECT_EQ(runDownload(aborted, false), resumedResult);
    // The record is destroyed at the end of this round while the host lives on, so the pointer
    // must not stay set for the next round.
    host_.resume = nullptr;
    const auto texts = callsStartingWith(host_.calls, "text ");
    // Expected for both results: a pass that returns 0 has run to its end and still counts as
    // finished, unlike one that returns -1 or -2.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Download finished"), texts.end());
    if (resumedResult == 1) {
      EXPECT_EQ(setsInDir(), std::vector<std::string>{"set"});
      EXPECT_FALSE(fs::exists(dir_.file("set/aborted.txt")));
      EXPECT_EQ(host_.lastPath, dir_.file("set"));
      EXPECT_EQ(callsStartingWith(host_.calls, "renamed "), std::vector<std::string>{"set_(Aborted) > set"});
      EXPECT_EQ(texts.back(), "Offline data stored at: " + dir_.file("set"));
    } else {
      EXPECT_EQ(setsInDir(), std::vector<std::string>{"set_(Aborted)"});
      EXPECT_EQ(testsupport::readFile(aborted + "/aborted.txt"), "Status=ERROR\r\n");
      EXPECT_EQ(host_.lastPath, aborted);
      EXPECT_TRUE(callsStartingWith(host_.calls, "renamed ").empty());
    }
  }
}

TEST_F(DataSpanDownloadTest, ResumedSetsKeepTheirNameWhenTheCleanNameIsTaken) {
  // The rename is tried again and again, on a fast clock.
  platform::FastClock fast(100);
  // Puts the fast clock in place for the rest of this scope, so the waits between rename attempts
  // do not hold up the test. It must stand before the runs that use it.
  const platform::ScopedClock scoped(fast);
  host_.passResult = -1;
  ASSERT_EQ(runDownload(dir_.file("set"), false), -1);
  // Takes the clean name after the first run has moved its set to "set_(Aborted)", so the resumed
  // run finds it occupied by someone else's data.
  fs::create_directories(dir_.file("set"));
  testsupport::writeFile(dir_.file("set/mine.txt"), "another set");
  const std::string aborted = dir_.file("set_(Aborted)");
  std::string error;
  std::unique_ptr<DownloadResumeInfo> record =
      DownloadResumeInfo::fromSet(aborted, false, dir_.file("work"), nullptr, error);
  ASSERT_NE(record, nullptr) << error;
  host_.resume = record.get();
  host_.passResult = 1;
  // The data is complete, so the result stays 1 although the rename failed. The failure is
  // reported as a download error with code 85, and the set stays usable under its marked name.
  EXPECT_EQ(runDownload(aborted, false), 1);
  EXPECT_EQ(testsupport::readFile(dir_.file("set/mine.txt")), "another set");
  EXPECT_TRUE(fs::exists(aborted + "/rdb/rdb.sqlite"));
  EXPECT_EQ(host_.lastPath, aborted);
  ASSERT_EQ(host_.errors.size(), 1u);
  EXPECT_EQ(host_.errors.front(), std::make_pair(85, std::string("Failed to rename offline dataset.")));
}

// Throws from inside the pass. A client exception keeps its own code and text, while other
// exceptions become code 51; the standard one has its message appended, as in "exception occurred!
// - boom".
TEST_F(DataSpanDownloadTest, FailuresInsideTheDownloadEndItWithTheirError) {
  struct Case {
    const char* name;
    std::function<int32_t(bool, RdbTraceBlockTbl&, OfflineDataBase&, uint64_t)> pass;
    int32_t error;
    std::string text;
    bool errorDisplay;
  };
  // The lambdas need their written return type: a body that only throws is deduced as void and
  // would not fit a function returning int32_t.
  const std::vector<Case> cases = {
      {"a standard exception", [](bool, auto&, auto&, uint64_t) -> int32_t { throw std::runtime_error("boom"); }, 51,
       "exception occurred! - boom", true},
      {"a client exception", [](bool, auto&, auto&, uint64_t) -> int32_t { throw KRNXClientException(101, "gone"); },
       101, "gone", false},
      {"something else", [](bool, auto&, auto&, uint64_t) -> int32_t { throw 7; }, 51, "Unknown exception occurred! ",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    FakeHost host(dir);
    host.pass = c.pass;
    host.use10G = true;
    DataSpanDownload download(host);
    EXPECT_EQ(download.run(spans_, dir.file("set"), false), 0);
    EXPECT_EQ(host.lastError, std::make_pair(c.error, c.text));
    const auto displays = callsStartingWith(host.calls, "display ");
    // Compares two truth values, so the row with the client exception also checks that the error
    // words are not the last thing on the displays.
    EXPECT_EQ(displays.back() == "Downloading data    canceled (error)", c.errorDisplay);
    // The download's own guard ends only the download: the link goes back.
    EXPECT_EQ(callsStartingWith(host.calls, "link ").back(), "1G");
  }
}

// The exception leaves selectBlocks, after the link was switched and before a pass exists. Its
// code and text reach the host unchanged, and "10G" is the only link entry expected.
TEST_F(DataSpanDownloadTest, AClientExceptionWhilePreparingLeavesTheLinkAlone) {
  host_.use10G = true;
  host_.throwOnSelect = [] { throw KRNXClientException(51, "proxy gone"); };
  EXPECT_EQ(runDownload(dir_.file("set"), true), 0);
  EXPECT_EQ(host_.lastError, std::make_pair(51, std::string("proxy gone")));
  EXPECT_EQ(callsStartingWith(host_.calls, "link "), std::vector<std::string>{"10G"});
}

// The pass went well but the set could not be completed (its database cannot be stored):
// that is no finished download.
TEST_F(DataSpanDownloadTest, ASetThatCannotBeCompletedIsNoSuccess) {
  host_.pass = [](bool, RdbTraceBlockTbl&, OfflineDataBase& set, uint64_t) {
    // "rdb" is appended without a separator, so this relies on getCurrentPath() ending with one.
    const std::string folder = set.getCurrentPath() + "rdb";
    fs::remove_all(folder);
    // A plain file now holds the folder's name, so the database cannot be stored beneath it
    // although the pass reports success with 1.
    testsupport::writeFile(folder, "not a folder");
    return 1;
  };
  EXPECT_EQ(runDownload(dir_.file("set"), false), 0);
  EXPECT_EQ(host_.lastError.first, 23);
  // Unlike a cancelled set, this one must not be left under the target name.
  EXPECT_FALSE(fs::exists(dir_.file("set")));
  EXPECT_TRUE(callsStartingWith(host_.calls, "progress ").empty());
  EXPECT_EQ(callsStartingWith(host_.calls, "display ").back(), "Downloading data    canceled (error)");
}

// Only a preparation that returns 1, the host's default, goes on to the pass. 0 and -1 become the
// result of the download unchanged.
TEST_F(DataSpanDownloadTest, NmlPreparationDecidesWhetherThePassRuns) {
  for (int32_t nml : {0, -1}) {
    SCOPED_TRACE(nml);
    testsupport::TempDir dir;
    FakeHost host(dir);
    host.nmlResult = nml;
    DataSpanDownload download(host);
    EXPECT_EQ(download.run(spans_, dir.file("set"), false), nml);
    EXPECT_EQ(host.passes, 0);
  }
}

TEST(DataSpanDownloadRules, NamesKindsAndCounts) {
  // The serial number is padded to five digits for a member count of 0 or 1; with several members
  // it is replaced by zeros. A longer number such as 1234567 is kept whole.
  EXPECT_EQ(DataSpanDownload::serialText(1, 42), "00042");
  EXPECT_EQ(DataSpanDownload::serialText(0, 42), "00042");
  EXPECT_EQ(DataSpanDownload::serialText(3, 42), "00000");
  EXPECT_EQ(DataSpanDownload::serialText(1, 1234567), "1234567");
  // The ending is matched without regard to case and only at the very end, so "a.Zip" is a zip (1)
  // while "a.zip.d" is a folder, here a sorted one (2).
  EXPECT_EQ(DataSpanDownload::setKind(false, "/x/a.Zip"), 1);
  EXPECT_EQ(DataSpanDownload::setKind(true, "/x/a.zip.d"), 2);
  struct Marker {
    std::string path;
    int32_t attempt;
    std::string marked;
  };
  // The marker goes before a final zip ending, whose case is kept, and a trailing slash is dropped
  // first. In "a.zip.b.ZIP" only the last ending counts. The first attempt carries no number.
  for (const Marker& m : std::vector<Marker>{{"/x/set", 1, "/x/set_(Aborted)"},
                                             {"/x/set/", 1, "/x/set_(Aborted)"},
                                             {"/x/set.zip", 2, "/x/set_(2.Aborted).zip"},
                                             {"/x/a.zip.b.ZIP", 1, "/x/a.zip.b_(Aborted).ZIP"}}) {
    EXPECT_EQ(DataSpanDownload::abortedPath(m.path, m.attempt, "Aborted"), m.marked);
  }
  EXPECT_EQ(DataSpanDownload::withoutAbortedMarkers("/x/set_(3.Aborted)", "Aborted"), "/x/set");
  // Markers are removed wherever they stand, not only at the end, and the number part may hold
  // several numbers with dots, such as "1.2.".
  EXPECT_EQ(DataSpanDownload::withoutAbortedMarkers("/x/s_(Aborted)et_(1.2.Aborted)", "Aborted"), "/x/set");
  // A marker counts only if numbers stand before the word, so a name that merely looks similar is
  // left as it is.
  EXPECT_EQ(DataSpanDownload::withoutAbortedMarkers("/x/set_(x.Aborted)", "Aborted"), "/x/set_(x.Aborted)");
  // Only the word passed in is recognised: a set marked in German keeps its marker when the
  // English word is given.
  EXPECT_EQ(DataSpanDownload::withoutAbortedMarkers("/x/set_(Abbruch)", "Aborted"), "/x/set_(Abbruch)");
}

}  // namespace dataspantest
