/*
 * Downloads blocks from a simulated logger into an unsorted set and compares what arrives with
 * what was served. The fixture keeps the served bytes by file name, so stored blocks can be
 * matched with their source afterwards. The first test runs with one file absent, closes the set,
 * then opens a second set from the last part and queues just what the first run did not get. The
 * logger's request logs, not only the set's own lists, show what was fetched. The second test
 * covers a block whose described time range does not fit its file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/CommonFunc.h"
#include "communication/ftp/FtpTimeouts.h"
#include "download/UnsortedDownloadListener.h"
#include "download/UnsortedDownloadProgressSink.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "rdb/ReferenceDb.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/FtpTestServer.h"
#include "support/TempDir.h"
#include "tracefiles/DownloadResumeInfo.h"
#include "tracefiles/OfflineDataUnsorted.h"
#include "tracefiles/QdtWriteHelper.h"
#include "SimLoggerFixture.h"
#include "UnsortedSetSupport.h"

// A download of every block of the simulated logger (LSS blocks over SFP, the others over
// FTP) into a zip set split into small parts, checked by unzip, sqlite3 and the independent
// trace-file reader, then resumed: only the block that was missing is fetched again.
namespace OfflineDataUnsortedOnlineTest {
namespace {

using unsortedtest::commandOutput;
using unsortedtest::RecordingSink;

namespace fs = std::filesystem;
using testsupport::FtpTestServer;
using testsupport::TempDir;

// Microseconds since 1970, which is 2023-11-14 22:13:20 UTC. The generated LSS files and the block
// start times share it.
constexpr uint64_t kFileTime = 1700000000000000;
const std::string kRoot = "/var/opt/ostrelin/data/";

// Serves files, builds the matching blocks and reads the request logs back. A serve method must
// run before its block is queued, because it records the source bytes and takes the block's size
// from them.
class UnsortedOnline : public SimLoggerFixture {
 protected:
  // The end time grows with the id: block 3 ends 3000000 microseconds, or 3 seconds, after
  // kFileTime. Any folder other than lss/ gets the CAN module name, the cam/ blocks included.
  RdbTraceBlock block(uint64_t id, const std::string& folder, const std::string& name, uint64_t size) {
    RdbTraceBlock b;
    b.DataBaseEntryId = id;
    b.LoggerModuleName = folder == "lss/" ? "lssLogger0" : "canLogger0";
    b.FilePath = folder;
    b.FileName = name;
    b.DataFileSize = size;
    b.DataSize = size;
    b.DataStartTimeUTC = kFileTime;
    b.DataEndTimeUTC = kFileTime + 1000000 * id;
    b.TimeZone = "UTC0";
    b.setDataRootPath(kRoot);
    return b;
  }

  // An LSS block served over SFP: a storage file written by the independent generator.
  RdbTraceBlock serveLss(uint64_t id, const std::string& checksum) {
    // Each id gives 40 records with the same payload, so the LSS files need about the same number
    // of SFP requests; the retry check in the first test relies on this. For id 2 the CAN ids run
    // from 32 to 71.
    const std::string name = "lss" + std::to_string(id) + ".qdt";
    std::string records;
    for (int i = 0; i < 40; ++i)
      records += std::string(i ? ", " : "") + R"({"kind": "can", "time": )" + std::to_string(10 + i * 100) +
                 R"(, "channel": 1, "can_id": )" + std::to_string(id * 16 + i) + R"(, "data": "0102030405"})";
    const std::string spec = R"({"file_time": )" + std::to_string(kFileTime) + R"(, "checksum": ")" + checksum +
                             R"(", "records": [)" + records + "]}";
    testsupport::writeFile(dir_.file(name + ".json"), spec);
    std::string output;
    // A non-fatal check, since a function that returns a value cannot use ASSERT. The script's
    // output is added to the failure message.
    EXPECT_EQ(testsupport::runPython(dir_, "'" KRNX_LSSGEN_SCRIPT "' '" + dir_.file(name + ".json") + "' '" +
                                               dir_.file(name) + "'",
                                     &output),
              0)
        << output;
    EXPECT_TRUE(rig_.logger().sfp("path " + std::to_string(id) + " " + dir_.file(name)));
    sources_[name] = testsupport::readFile(dir_.file(name));
    RdbTraceBlock b = block(id, "lss/", name, sources_[name].size());
    b.setLssFlag(true);
    char comment[32];
    // The id is written in hex, so id 10 would give lss0xa.
    std::snprintf(comment, sizeof comment, "lss0x%x", static_cast<unsigned>(id));
    b.Comment = comment;
    return b;
  }

  // A block served over FTP; its file is put on the logger only when `present`.
  RdbTraceBlock serveFtp(uint64_t id, const std::string& folder, const std::string& name, const std::string& bytes,
                         bool present = true) {
    // Kept even when the file is withheld, so that a later putOnLogger can serve it and checkParts
    // can compare it.
    sources_[name] = bytes;
    if (present) putOnLogger(folder, name);
    return block(id, folder, name, bytes.size());
  }
  void putOnLogger(const std::string& folder, const std::string& name) {
    const std::string local = rig_.ftp().local(kRoot + folder + name);
    fs::create_directories(fs::path(local).parent_path());
    testsupport::writeFile(local, sources_[name]);
  }

  // A fixed seed gives the same bytes on each run. Random bytes hardly compress, so a block of
  // 700000 takes about that much room in a zip part.
  static std::string randomBytes(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(random());
    return out;
  }

  void queue(OfflineDataUnsorted& set, const RdbTraceBlock& b) { set.downloadTraceBlock(b.getLssFileId(), b, settings()); }

  // Counts log lines whose fifth word is the id. Whole words are compared, so id 1 does not match
  // a request for 10 or 11.
  size_t sfpRequestsFor(uint64_t id) {
    size_t n = 0;
    for (const std::string& line : rig_.logger().linesStartingWith("SFP RC ")) {
      std::vector<std::string> words = CommonFunc::splitString(line, " ", false);
      if (words.size() > 4 && words[4] == std::to_string(id)) ++n;
    }
    return n;
  }
  // The name is matched as a substring, so ".bin" counts the fetches of the three cam/ blocks
  // together.
  size_t ftpFetchesOf(const std::string& name) {
    size_t n = 0;
    for (const std::string& c : rig_.ftp().commands())
      if (c.rfind("RETR", 0) == 0 && c.find(name) != std::string::npos) ++n;
    return n;
  }

  // Every part is a sound zip; its database passes sqlite3's check; every trace file in it
  // is read by the independent reader; every stored block is byte-exact. Returns the entries.
  std::set<std::string> checkParts(const std::vector<std::string>& parts) {
    std::set<std::string> entries;
    for (const std::string& part : parts) {
      SCOPED_TRACE(part);
      EXPECT_NE(commandOutput("unzip -t '" + part + "'").find("No errors detected"), std::string::npos);
      const std::string rdb = dir_.file("check.sqlite");
      // One scratch name serves all parts, so the previous part's database must go before the next
      // is unpacked.
      fs::remove(rdb);
      EXPECT_TRUE(CommonFunc::unzipFile(part, "rdb/rdb.sqlite", rdb, -1));
      EXPECT_EQ(commandOutput("sqlite3 '" + rdb + "' 'PRAGMA integrity_check'"), "ok\n");
      for (const auto& e : CommonFunc::getArchiveFileList(part)) {
        if (e.name.rfind("data/", 0) != 0) continue;
        entries.insert(e.name);
        // Sources are looked up by bare file name, so served names must be unique across folders.
        // A name that was not served yields an empty string, and the comparison fails if the entry
        // holds any bytes.
        const std::string name = e.name.substr(e.name.rfind('/') + 1);
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(CommonFunc::readZipEntryToBuffer(part, e.name, bytes));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), sources_[name]) << e.name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".qdt") {
          const std::string file = dir_.file("check.qdt");
          testsupport::writeFile(file, std::string(bytes.begin(), bytes.end()));
          std::string output;
          EXPECT_EQ(testsupport::runPython(dir_, "'" KRNX_QDTREAD_SCRIPT "' '" + file + "'", &output), 0)
              << e.name << ": " << output;
        }
      }
    }
    return entries;
  }

  // The sets get its address, so it must outlive them. As a fixture member it does, because the
  // sets are locals of the test bodies.
  LogInstance owner_{"logger1", "download"};
  std::map<std::string, std::string> sources_;
};

// Nine blocks are queued: LSS ids 1 to 4, then 10, 11 and 20 to 22. Only id 11 is absent at first,
// so the first run should bring eight and the resume one.
TEST_F(UnsortedOnline, EveryBlockIntoSplitZipPartsThenResumeFetchesOnlyTheMissingOne) {
  std::vector<RdbTraceBlock> blocks;
  for (uint64_t id = 1; id <= 3; ++id) blocks.push_back(serveLss(id, "good"));
  const RdbTraceBlock badChecksum = serveLss(4, "bad");
  blocks.push_back(badChecksum);
  testsupport::writeTraceFile(
      dir_, "c1.qdt", R"({"file_time": 1700000000000000, "records": [{"kind": "can", "time": 1700000000000010, "channel": 1, "can_id": 5, "data": "01"}]})");
  blocks.push_back(serveFtp(10, "can/", "c1.qdt", testsupport::readFile(dir_.file("c1.qdt"))));
  const RdbTraceBlock missing = serveFtp(11, "can/", "c2.qdt", testsupport::readFile(dir_.file("c1.qdt")), false);
  blocks.push_back(missing);
  for (uint64_t i = 0; i < 3; ++i)
    blocks.push_back(serveFtp(20 + i, "cam/", "r" + std::to_string(i) + ".bin", randomBytes(700000, 7 + i)));

  const std::string path = dir_.file("Dl.zip");
  std::set<std::string> firstRun;
  std::vector<std::string> firstParts;
  {
    // The last argument limits a part to 1 MB. The three random blocks alone come to 2100000
    // bytes, so at least two parts must appear.
    OfflineDataUnsorted set(&owner_, OfflineDataType::UNSORTED_ZIP, ReferenceDb::kFormatVersion, RdbEventTbl{}, 1);
    ASSERT_TRUE(set.create(path, dir_.str(), false));
    RecordingSink sink;
    UnsortedDownloadListener listener(&sink, nullptr, 1u << 24);
    set.addDownloadListener(&listener);
    ASSERT_TRUE(set.createConnections({settings()}));
    for (const RdbTraceBlock& b : blocks) queue(set, b);
    set.waitForAllThreads();

    // Passing true also empties the set's own list; this copy keeps the entries.
    const LockedErrorList errors = set.getErrors(true);
    EXPECT_TRUE(errors.containsEntry(99, kRoot + "lss/lss4.qdt, File-ID 4"));
    // The error code of the absent file is left open; an entry with its file id as text is enough.
    bool missingReported = false;
    for (const auto& [code, text] : errors.entries()) missingReported = missingReported || text == missing.getLssFileId();
    EXPECT_TRUE(missingReported);
    EXPECT_FALSE(set.isStoppedOnError());
    EXPECT_FALSE(set.isAborted());
    firstRun = set.getDownloadedFiles();
    // Eight of nine: the block with the bad checksum is reported but still kept as downloaded.
    EXPECT_EQ(firstRun.size(), blocks.size() - 1);
    EXPECT_EQ(firstRun.count("c2.qdt"), 0u);
    {
      std::lock_guard<std::mutex> lock(sink.mutex);
      EXPECT_NE(std::find(sink.errors.begin(), sink.errors.end(), "QDT checksum error: lss4.qdt, File-ID 4"),
                sink.errors.end());
    }
    // The listener is declared after the set and is destroyed before it, so the set must let go of
    // the pointer first.
    set.removeDownloadListener(&listener);
    set.finish(true);  // the download failed: split information for the resume
    ASSERT_TRUE(set.close());
    firstParts = set.getParts();
  }
  // Without this check the next one could pass with no requests at all, as 0 equals 2 x 0.
  ASSERT_GE(sfpRequestsFor(1), 1u);
  EXPECT_EQ(sfpRequestsFor(4), 2 * sfpRequestsFor(1)) << "a checksum error is fetched once more";
  ASSERT_GE(firstParts.size(), 2u);
  const std::set<std::string> firstEntries = checkParts(firstParts);
  EXPECT_EQ(firstEntries.size(), blocks.size() - 1);

  // The resume: the missing block is on the logger now.
  putOnLogger("can/", "c2.qdt");
  // From here the FTP log holds the resume's commands alone. The SFP log is not cleared, so its
  // length is noted and compared at the end.
  rig_.ftp().clearCommands();
  const size_t sfpBefore = rig_.logger().linesStartingWith("SFP RC ").size();
  std::string error;
  auto resume = DownloadResumeInfo::fromSet(firstParts.back(), false, dir_.str(), &owner_, error);
  ASSERT_TRUE(resume) << error;
  {
    OfflineDataUnsorted set(&owner_, OfflineDataType::UNSORTED_ZIP, ReferenceDb::kFormatVersion, RdbEventTbl{}, 1);
    ASSERT_TRUE(set.initFromOfflineDataset(resume.get(), dir_.str()));
    ASSERT_TRUE(set.createConnections({settings()}));
    for (const RdbTraceBlock& b : blocks) {
      // Blocks from the first run are registered without a transfer, so the total below reaches
      // nine although one is fetched.
      if (firstRun.count(b.getEffectiveFileName()) != 0)
        set.addDownloadedFile(b.getEffectiveFileName(), b.DataFileSize);
      else
        queue(set, b);
    }
    set.waitForAllThreads();
    EXPECT_TRUE(set.getErrors(false).empty());
    EXPECT_EQ(set.getDownloadedFiles().size(), blocks.size());
    set.finish(false);
    ASSERT_TRUE(set.close());
    const std::vector<std::string> parts = set.getParts();
    ASSERT_FALSE(parts.empty());
    EXPECT_EQ(checkParts({parts.back()}), std::set<std::string>{"data/can/c2.qdt"});
  }
  EXPECT_EQ(ftpFetchesOf("c2.qdt"), 1u);
  EXPECT_EQ(ftpFetchesOf("c1.qdt") + ftpFetchesOf(".bin"), 0u);
  EXPECT_EQ(rig_.logger().linesStartingWith("SFP RC ").size(), sfpBefore);
}


// The logger's ring store overwrote the file after it described it: the block is not
// written, error 9, the listener is told, and it stays out of the downloaded files.
TEST_F(UnsortedOnline, OverwrittenLssBlockIsNotWritten) {
  // Only the described time range is changed. The file itself is sound, so the refusal has to come
  // from comparing times.
  RdbTraceBlock overwritten = serveLss(5, "good");
  overwritten.DataEndTimeUTC = kFileTime - 1;  // before the file's first record
  const RdbTraceBlock good = serveLss(6, "good");
  OfflineDataUnsorted set(&owner_, OfflineDataType::UNSORTED_FOLDER, ReferenceDb::kFormatVersion, RdbEventTbl{}, 1);
  ASSERT_TRUE(set.create(dir_.file("Dl"), dir_.str(), false));
  RecordingSink sink;
  UnsortedDownloadListener listener(&sink, nullptr, 1u << 20);
  set.addDownloadListener(&listener);
  ASSERT_TRUE(set.createConnections({settings()}));
  queue(set, overwritten);
  queue(set, good);
  set.waitForAllThreads();
  EXPECT_TRUE(set.getErrors(false).containsEntry(9, kRoot + "lss/lss5.qdt, File-ID 5"));
  EXPECT_EQ(set.getDownloadedFiles(), std::set<std::string>{"lss6.qdt"});
  // The set still has its working name here, because close() has not run yet.
  EXPECT_FALSE(fs::exists(dir_.path() / "Dl.tmp/data/lss/lss5.qdt"));
  EXPECT_EQ(testsupport::readFile(dir_.path() / "Dl.tmp/data/lss/lss6.qdt"), sources_["lss6.qdt"]);
  {
    std::lock_guard<std::mutex> lock(sink.mutex);
    // Exactly one message: the block queued behind the refused one is stored without complaint.
    EXPECT_EQ(sink.errors, std::vector<std::string>{"Download failed: lss5.qdt, File-ID 5"});
  }
  set.removeDownloadListener(&listener);
  set.finish(false);
  EXPECT_TRUE(set.close());
}

}  // namespace
}  // namespace OfflineDataUnsortedOnlineTest
