// The NML preparation of a block table: the start-up periods with NML blocks, their backups
// fetched and sorted into one block each, inserted after the block of its id; progress texts,
// a stop by the listeners and failures. Trace files are made and read back by the independent
// Python writer and reader.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "clientops/NMLDownloadPreparation.h"
#include "common/LogInstance.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/QdSimpleException.h"
#include "rdb/RdbEvent.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/RdbWrapper.h"
#include "support/TempDir.h"
#include "tracefiles/QdtWriteHelper.h"

namespace NMLDownloadPreparationTest {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Time stamps are microseconds since 1970, so the tests add small offsets such as 300 to this
// value directly.
constexpr uint64_t kFileTime = 1700000000000000;  // 2023-11-14 22:13:20 UTC

// The records keep the order of the given times, so a descending list yields an unsorted trace
// file. The system record under "leading" comes on top of them, and canTimes has to filter it out
// again.
std::string traceSpec(const std::vector<uint64_t>& times) {
  std::string list;
  for (uint64_t t : times)
    list += std::string(list.empty() ? "" : ", ") + R"({"kind": "can", "time": )" + std::to_string(t) +
            R"(, "channel": 1, "can_id": 256, "data": "11"})";
  return R"({"file_time": )" + std::to_string(kFileTime) +
         R"(, "leading": [{"kind": "system", "subtype": 14, "text": "End of header", "time": )" +
         std::to_string(kFileTime) + R"(}], "records": [)" + list + "]}";
}

// The id places the block in a start-up period. The root path need not exist: the fetch of the
// fixture looks up the file name in the logger's "nml" folder and does not use the path set here.
RdbTraceBlock block(uint64_t id, const std::string& module, const std::string& name) {
  RdbTraceBlock b;
  b.DataBaseEntryId = id;
  b.LoggerModuleName = module;
  b.FilePath = "nml/";
  b.FileName = name;
  b.setDataRootPath("/var/data/");
  b.setLssFlag(true);
  b.setMemberIndex(7);
  return b;
}

RdbEvent event(uint64_t id, eventid_t type) {
  RdbEvent e;
  e.DataBaseEntryId = id;
  e.Type = type;
  return e;
}

// Texts and progress steps go into one list, so that a test can check their order relative to each
// other. The error code and text are kept apart, because an error can be set with or without a
// text.
class Host final : public NMLDownloadHost {
 public:
  void onStatusText(const std::string& text) override { calls.push_back("text " + text); }
  bool onStepProgress() override {
    calls.push_back("progress");
    return goOn;
  }
  void setLastError(int32_t code, const std::string& text) override {
    errorCode = code;
    errorText = text;
  }
  // Leaves errorText as it was, which is how a test recognises an error that was set by its code
  // alone.
  void setLastErrorCode(int32_t code) override { errorCode = code; }
  void writeLog(LogLevel /*level*/, std::string_view /*method*/, std::string_view text) override {
    logs.emplace_back(text);
  }

  bool goOn = true;
  int32_t errorCode = 0;
  // A marker value: if it is still there after a run, no error text was set.
  std::string errorText = "earlier";
  std::vector<std::string> calls;
  std::vector<std::string> logs;
};

class NMLPreparation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerAllMessageFactories(); }

  NMLPreparation() {
    // Two start-up periods (1-5 and 6-10) with an NML block each, and one without.
    all = {block(2, "fpgamnml", "n2.qdt"), block(3, "lssLogger0", "l3.qdt"), block(7, "fpgamnml", "n7.qdt"),
           block(8, "CAN_1", "c8.qdt"), block(12, "CAN_1", "c12.qdt")};
    // The events pair up to the id ranges 1-5, 6-10 and 11-13. Blocks 2 and 3 fall into the first,
    // 7 and 8 into the second and 12 into the third, which has no "fpgamnml" block and so must not
    // count as a section.
    rdb.setTables(all, RdbEventTbl{event(1, EVENT_STARTUP), event(5, EVENT_SHUTDOWN), event(6, EVENT_STARTUP),
                                   event(10, EVENT_SHUTDOWN), event(11, EVENT_STARTUP), event(13, EVENT_SHUTDOWN)});
    fs::create_directories(logger.path() / "nml");
    fs::create_directories(work.path());
  }

  // The logger's side: the backup of an NML block, under the block's name.
  void onLogger(const std::string& fileName, const std::string& spec) {
    testsupport::writeTraceFile(logger, "nml/" + fileName, spec);
  }
  int32_t prepare(RdbTraceBlockTbl& blocks) {
    // Stands in for the transfer from the logger by copying a local file. The name is noted before
    // anything can fail, so failed fetches show up in the list too.
    const TraceBlocksForSpans::FetchBlock fetch = [this](const RdbTraceBlock& b, const std::string& target,
                                                         std::string& source) {
      fetched.push_back(b.FileName);
      // The file name "throw" selects the exception path; a missing file takes the path of the
      // returned 0 instead.
      if (b.FileName == "throw") throw QdSimpleException("connection lost");
      const fs::path from = logger.path() / "nml" / b.FileName;
      source = from.string();
      // With an error code the copy reports a missing backup as a value. Without it, copy_file
      // would throw and the test would exercise the wrong failure path.
      std::error_code error;
      fs::copy_file(from, target, error);
      return error ? 0 : 1;
    };
    return NMLDownloadPreparation::prepare(rdb, blocks, work.str(), fetch, errors, host, log);
  }

  TempDir logger;
  TempDir work;
  RdbWrapper rdb{nullptr};
  RdbTraceBlockTbl all;
  Host host;
  LogInstance log;
  std::vector<std::string> fetched;
  // Starts with an entry, so the tests notice if a run does not clear the list first. The cases of
  // a loop rely on this as well, since the list is not reset between them.
  std::vector<TraceBlocksForSpans::PreparationError> errors{{10, "from before"}};
};

std::vector<uint64_t> canTimes(const TempDir& dir, const std::string& path) {
  std::string output;
  // EXPECT instead of ASSERT, because the fatal form cannot be used in a function that returns a
  // value.
  EXPECT_EQ(testsupport::runPython(dir, "'" KRNX_QDTREAD_SCRIPT "' '" + path + "'", &output), 0) << output;
  std::vector<uint64_t> times;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string tag, offset, id, flags, rel;
    uint64_t abs = 0;
    fields >> tag >> offset >> id >> flags >> rel >> abs;
    // Keeps the lines of the CAN records, which the reader prints with the message ID 000b, and
    // skips other lines such as that of the system record.
    if (tag == "record" && id == "000b") times.push_back(abs);
  }
  return times;
}

TEST_F(NMLPreparation, EveryPeriodsBackupsBecomeOneSortedBlockAfterTheirOwn) {
  // Written out of order, 300 before 100, so that the ascending times read back further down prove
  // the sorting.
  onLogger("n2.qdt", traceSpec({kFileTime + 300, kFileTime + 100}));
  onLogger("n7.qdt", traceSpec({kFileTime + 5000}));
  RdbTraceBlockTbl blocks = all;
  ASSERT_EQ(prepare(blocks), 1) << host.errorText;
  EXPECT_EQ(host.calls, (std::vector<std::string>{"text Sorting startup data - section 1/2", "progress",
                                                  "text Sorting startup data - section 2/2", "progress"}));
  // Blocks 3 and 8 lie in the same periods but are not fetched, as their module is not the NML
  // one.
  EXPECT_EQ(fetched, (std::vector<std::string>{"n2.qdt", "n7.qdt"}));
  EXPECT_TRUE(errors.empty());
  std::vector<std::string> order;
  for (const RdbTraceBlock& b : blocks)
    order.push_back(std::to_string(b.DataBaseEntryId) + " " + b.LoggerModuleName.str());
  EXPECT_EQ(order, (std::vector<std::string>{"2 fpgamnml", "2 fpgamnml_sorted", "3 lssLogger0", "7 fpgamnml",
                                             "7 fpgamnml_sorted", "8 CAN_1", "12 CAN_1"}));
  // Index 1 follows from the order just checked: the sorted block comes right after block 2 and
  // shares its id.
  const RdbTraceBlock& sorted = blocks[1];
  const std::string path = sorted.getDataRootPath() + sorted.FilePath.str() + sorted.FileName;
  // rfind with position 0 tests for a prefix: the sorted file lies in the work folder, not below
  // the root path of the original block.
  EXPECT_EQ(path.rfind(work.str() + "/NML_1_", 0), 0u) << path;
  EXPECT_EQ(canTimes(work, path), (std::vector<uint64_t>{kFileTime + 100, kFileTime + 300}));
  EXPECT_EQ(host.logs.front(), "Preparing NML download...");
  EXPECT_EQ(host.logs.back(), "Preparing NML download done.");
}

// Runs one period through each outcome. The result is 1 for done, 0 for a failure and -1 for a
// stop; a failed fetch counts as done and leaves an entry in the list of errors.
TEST_F(NMLPreparation, OutcomesOfTheSteps) {
  struct Case {
    const char* what;
    RdbTraceBlockTbl blocks;
    bool goOn;
    const char* backup;  // content of the backup of n2.qdt on the logger; null: none
    int32_t result;
    int32_t error;
    std::vector<std::string> calls;
    size_t listed;  // preparation errors (each a failed fetch, code 10)
  };
  const std::string oneSection = "text Sorting startup data - section 1/1";
  const std::vector<Case> cases = {
      {"no NML period: nothing asked", {block(12, "CAN_1", "c12.qdt")}, true, nullptr, 1, 0, {}, 0},
      {"the listeners stop it", {all[0]}, false, nullptr, -1, 49, {oneSection, "progress"}, 0},
      {"a backup that is no trace file", {all[0]}, true, "not a trace", 0, 22, {oneSection, "progress"}, 0},
      {"a backup that cannot be fetched is only listed", {all[0]}, true, nullptr, 1, 0, {oneSection, "progress"}, 1},
      {"a fetch that throws", {block(2, "fpgamnml", "throw")}, true, nullptr, 0, 10, {oneSection, "progress"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh host restores the "earlier" text and empties the calls, so nothing carries over from
    // the previous case.
    host = Host();
    host.goOn = c.goOn;
    fs::remove_all(logger.path() / "nml");
    fs::create_directories(logger.path() / "nml");
    if (c.backup != nullptr) testsupport::writeFile(logger.path() / "nml" / "n2.qdt", c.backup);
    RdbTraceBlockTbl blocks = c.blocks;
    EXPECT_EQ(prepare(blocks), c.result);
    EXPECT_EQ(host.errorCode, c.error);
    // The stop sets the code without a text, so the earlier text has to survive.
    if (c.error == 49) {
      EXPECT_EQ(host.errorText, "earlier");
    }
    EXPECT_EQ(host.calls, c.calls);
    // No case yields a sorted block, so the table must keep its size even where the result is 1.
    EXPECT_EQ(blocks.size(), c.blocks.size());
    EXPECT_EQ(errors.size(), c.listed);
    for (const auto& [code, text] : errors) EXPECT_EQ(code, 10) << text;
  }
}

}  // namespace
}  // namespace NMLDownloadPreparationTest
