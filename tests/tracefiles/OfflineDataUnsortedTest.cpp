/*
 * Checks how an unsorted set stores, lists and refuses blocks, with fake transfer clients in place
 * of a logger. The fixture's factory hands each new client its script, so a test sets the script,
 * creates the connections, queues blocks and waits for the threads. Tests of local copies need no
 * connections and call copyLocalTraceBlock directly. Until close() succeeds a set lives under its
 * target name plus .tmp, and tests that look into it earlier use that name. Files, error lists,
 * downloaded lists and the set's database are checked separately, because a block can be in one
 * and not in another.
 */
#include "tracefiles/OfflineDataUnsorted.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/CommonFunc.h"
#include "download/DownloadFileTask.h"
#include "download/FileTransferConnectionStateListener.h"
#include "download/PipelineFakes.h"
#include "download/UnsortedDownloadListener.h"
#include "download/UnsortedDownloadProgressSink.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/ReferenceDb.h"
#include "support/LogCapture.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "UnsortedSetSupport.h"

// The unsorted set against scripted transfer clients: what lands in the set, what is listed,
// what is recorded, and how the download stops.
namespace OfflineDataUnsortedTest {
namespace {

using unsortedtest::commandOutput;
using unsortedtest::RecordingSink;

namespace fs = std::filesystem;
using pipelinefakes::FakeClient;
using pipelinefakes::Outcome;
using testsupport::TempDir;

const std::string kVersion = ReferenceDb::kFormatVersion;

// createConnections and downloadTraceBlock are given equal settings, which is how a queued block
// finds its connection. A set that has not connected to this logger drops the block.
FtpConnectionSettings logger() { return FtpConnectionSettings("127.0.0.1", "u", "p", 21, "127.0.0.1", 5000); }

// Times follow from the id, in microseconds: id 12 starts at 1700000000000012 and ends at
// 1700000000012000. Tests that check an end time choose the id for it.
RdbTraceBlock blockAt(const std::string& folder, const std::string& name, uint64_t size, uint64_t id = 1) {
  RdbTraceBlock b;
  b.DataBaseEntryId = id;
  b.LoggerModuleName = "canLogger0";
  b.FilePath = folder;
  b.FileName = name;
  b.DataFileSize = size;
  b.DataSize = size;
  b.DataStartTimeUTC = 1700000000000000 + id;
  b.DataEndTimeUTC = 1700000000000000 + id * 1000;
  b.TimeZone = "UTC0";
  b.setDataRootPath("/data/");
  return b;
}

// The bytes the scripted clients deliver for a block.
std::string servedBytes(const RdbTraceBlock& b, uint64_t size) {
  // The pattern is keyed by the file id under which download() queues the block, so the expected
  // bytes depend on the block as well as on the offset.
  const std::string name = b.getLssFileId();
  std::string out(size, '\0');
  for (uint64_t i = 0; i < size; ++i) out[i] = static_cast<char>(pipelinefakes::patternByte(name, i));
  return out;
}

// Returns a marker for an absent entry, so that it can be told from an entry that is present but
// empty.
std::string zipEntry(const std::string& zip, const std::string& entry) {
  std::vector<uint8_t> bytes;
  if (!CommonFunc::readZipEntryToBuffer(zip, entry, bytes)) return "<missing>";
  return std::string(bytes.begin(), bytes.end());
}

// A database that cannot be opened gives an empty table and no failure of its own, so callers have
// to check the number of rows.
RdbTraceBlockTbl databaseBlocks(const std::string& file) {
  RdbTraceBlockTbl rows;
  ReferenceDb db(0);
  if (db.openDb(file, true, false, kVersion) != 0) return rows;
  db.getTraceBlockTbl(rows);
  db.closeDb();
  return rows;
}

// An unreadable database looks the same as one without events; the callers' counts turn both into
// a failure.
RdbEventTbl databaseEvents(const std::string& file) {
  RdbEventTbl rows;
  ReferenceDb db(0);
  if (db.openDb(file, true, false, kVersion) != 0) return rows;
  db.getEventTbl(rows);
  db.closeDb();
  return rows;
}

// A gate the scripted clients wait at until the test opens it.
class Gate {
 public:
  // Clients and test share one condition variable, so notify_all is needed to reach whichever side
  // is waiting. open_ is not reset, so a client that comes after open() passes straight through.
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  // Returns at once if a client has already come. Afterwards one download is known to be in
  // progress and no longer in the queue.
  void waitArrived() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return arrived_; });
  }
  void open() {
    // The flag changes under the mutex, so a client that has just seen it false and is about to
    // sleep cannot miss the wakeup.
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool arrived_ = false;
  bool open_ = false;
};

// Creates sets that use the scripted factory. The directory, factory and owner are members, so
// they outlive the sets that test bodies hold as locals.
class UnsortedSetFixture : public ::testing::Test {
 protected:
  // The default size limit is far above what these tests write, so a zip set stays in one part
  // unless a test passes a small value. A failed create() is reported but does not end the test,
  // since ASSERT cannot be used in a function that returns a value.
  std::unique_ptr<OfflineDataUnsorted> makeSet(OfflineDataType type, const std::string& path, uint32_t maxMB = 3891,
                                               const RdbEventTbl& events = {}) {
    auto set = std::make_unique<OfflineDataUnsorted>(&owner_, type, kVersion, events, maxMB, factory_);
    EXPECT_TRUE(set->create(path, dir_.str(), false));
    return set;
  }
  // Every client delivers `bytes` bytes for every file.
  void serve(uint64_t bytes) {
    // Affects clients made afterwards, so call serve() before createConnections. The size is
    // captured by value because the factory runs this after serve() has returned.
    factory_.setUp = [bytes](FakeClient& c) {
      Outcome o;
      o.bytes = bytes;
      c.setFallback(o);
    };
  }
  void download(OfflineDataUnsorted& set, const RdbTraceBlock& b) {
    set.downloadTraceBlock(b.getLssFileId(), b, logger());
  }

  TempDir dir_;
  pipelinefakes::FakeFactory factory_;
  LogInstance owner_{"logger1", "download"};
};

// Blocks land under data/ + folder + name; a repaired block joins the LSS blocks; a backup
// copy is stored but not listed in the set's database.
TEST_F(UnsortedSetFixture, FolderSetStoresEachBlockUnderItsFolder) {
  serve(5000);
  auto set = makeSet(OfflineDataType::UNSORTED_FOLDER, dir_.file("Set"));
  ASSERT_TRUE(set->createConnections({logger()}));
  const RdbTraceBlock can = blockAt("can/", "c1.qdt", 5000, 10);
  const RdbTraceBlock repaired = blockAt("logic_repaired/", "r1.qdt", 5000, 11);
  const RdbTraceBlock backup = blockAt("fpgamnml_backup/", "b1.qdt", 5000, 12);
  for (const RdbTraceBlock& b : {can, repaired, backup}) download(*set, b);
  set->waitForAllThreads();

  EXPECT_TRUE(set->getErrors(false).empty());
  EXPECT_EQ(set->getDownloadedFiles(), (std::set<std::string>{"c1.qdt", "r1.qdt", "b1.qdt"}));
  // The backup copy has the highest id and counts here, although the database does not list it.
  EXPECT_EQ(set->getMaxBlockId(), 12u);
  std::string zone;
  // The end of the same block: 1700000000000000 + 12 x 1000.
  EXPECT_EQ(set->getLastBlockEndTime(zone), 1700000000012000u);
  EXPECT_EQ(zone, "UTC0");
  set->finish(false);
  ASSERT_TRUE(set->close());

  const fs::path root = dir_.path() / "Set";
  EXPECT_EQ(testsupport::readFile(root / "data/can/c1.qdt"), servedBytes(can, 5000));
  // The block came from logic_repaired/ and is stored under lss/; its database row names the new
  // folder too.
  EXPECT_EQ(testsupport::readFile(root / "data/lss/r1.qdt"), servedBytes(repaired, 5000));
  EXPECT_EQ(testsupport::readFile(root / "data/fpgamnml_backup/b1.qdt"), servedBytes(backup, 5000));
  const RdbTraceBlockTbl rows = databaseBlocks((root / "rdb/rdb.sqlite").string());
  // Three blocks are stored but two are listed, as the backup copy has no row.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].FileName, "c1.qdt");
  EXPECT_EQ(rows[1].FilePath.str(), "lss/");
  EXPECT_EQ(commandOutput("sqlite3 '" + (root / "rdb/rdb.sqlite").string() + "' 'PRAGMA integrity_check'"), "ok\n");
}

// A logger's database that names files outside the set: nothing is written outside it, the
// block is recorded as failed and is not listed, so a resume tries it again.
TEST_F(UnsortedSetFixture, HostileNamesAreRefusedInFolderAndZipSets) {
  // The paths leave the data folder in different ways. In can/../../../ the first step undoes can,
  // the next two leave data and the set. The last name is given an explicit length of 17, which is
  // 6 characters, the NUL and 10 more, because a plain literal would end at ok.qdt.
  struct Case {
    const char* label;
    std::string folder;
    std::string name;
  } cases[] = {
      {"folder climbs out", "../../", "evil.qdt"},
      {"absolute folder", "/tmp/", "evil.qdt"},
      {"name climbs out", "can/", "../../../evil.qdt"},
      {"folder climbs out later", "can/../../../", "evil.qdt"},
      {"NUL in the name", "can/", std::string("ok.qdt\0../../evil", 17)},
  };
  serve(100);
  for (const bool zip : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (zip ? " (zip)" : " (folder)"));
      const TempDir area;
      // The inner level keeps the climbing paths observable: two steps up from Set.tmp/data lead
      // to inner, which is still below area, so the scan at the end would find a file written
      // there.
      const std::string path = (area.path() / "inner" / (zip ? "Set.zip" : "Set")).string();
      fs::create_directories(area.path() / "inner");
      auto set = std::make_unique<OfflineDataUnsorted>(&owner_, zip ? OfflineDataType::UNSORTED_ZIP
                                                                     : OfflineDataType::UNSORTED_FOLDER,
                                                       kVersion, RdbEventTbl{}, 3891, factory_);
      ASSERT_TRUE(set->create(path, area.str(), false));
      RecordingSink sink;
      UnsortedDownloadListener listener(&sink, nullptr, 1000);
      set->addDownloadListener(&listener);
      ASSERT_TRUE(set->createConnections({logger()}));
      const RdbTraceBlock hostile = blockAt(c.folder, c.name, 100, 5);
      const RdbTraceBlock good = blockAt("can/", "good.qdt", 100, 6);
      download(*set, hostile);
      download(*set, good);
      set->waitForAllThreads();

      const LockedErrorList errors = set->getErrors(false);
      // The refusal is recorded like a failed write, with code 23. It does not stop the set, and
      // the good block queued behind it still arrives.
      EXPECT_TRUE(errors.containsEntry(23, hostile.getLssFileId()));
      EXPECT_FALSE(set->isStoppedOnError());
      EXPECT_EQ(set->getDownloadedFiles(), std::set<std::string>{"good.qdt"});
      // Two blocks were queued and one message came, so the listener hears about the refused block
      // once and nothing about the good one.
      ASSERT_EQ(sink.errors.size(), 1u);
      EXPECT_EQ(sink.errors[0].rfind("Download failed: ", 0), 0u) << sink.errors[0];
      set->removeDownloadListener(&listener);
      set->finish(false);
      ASSERT_TRUE(set->close());
      // The set is destroyed before the scan, so the scan sees what it leaves behind.
      set.reset();

      // Nothing but the set (and the zip's temporary database folder) below the area.
      for (const auto& entry : fs::recursive_directory_iterator(area.path()))
        EXPECT_EQ(entry.path().string().find("evil"), std::string::npos) << entry.path();
      if (zip) {
        std::set<std::string> names;
        for (const auto& e : CommonFunc::getArchiveFileList(path)) names.insert(e.name);
        // The comparison is exact, so a refused block must not turn up in the archive under an
        // altered name either.
        EXPECT_EQ(names, (std::set<std::string>{"data/can/good.qdt", "rdb/rdb.sqlite"}));
      }
    }
  }
}

// A block whose write fails is recorded and left out of the downloaded files (and of the
// database), so that a resumed download fetches it again.
TEST_F(UnsortedSetFixture, BlockWhoseWriteFailedIsNotListed) {
  serve(300);
  // The obstacle goes into Set.tmp, where the set writes until close(). A directory cannot be
  // opened for writing as a file, so this one block fails while its neighbour in the same folder
  // is stored.
  auto set = makeSet(OfflineDataType::UNSORTED_FOLDER, dir_.file("Set"));
  // A folder where the block's file must go.
  fs::create_directories(dir_.path() / "Set.tmp/data/can/blocked.qdt");
  ASSERT_TRUE(set->createConnections({logger()}));
  const RdbTraceBlock blocked = blockAt("can/", "blocked.qdt", 300, 1);
  download(*set, blocked);
  download(*set, blockAt("can/", "fine.qdt", 300, 2));
  set->waitForAllThreads();
  EXPECT_TRUE(set->getErrors(false).containsEntry(23, blocked.getLssFileId()));
  EXPECT_EQ(set->getDownloadedFiles(), std::set<std::string>{"fine.qdt"});
  set->finish(false);
  ASSERT_TRUE(set->close());
  const RdbTraceBlockTbl rows = databaseBlocks(dir_.file("Set/rdb/rdb.sqlite"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].FileName, "fine.qdt");
}

// A download thread whose transfer machinery failed ends the whole download: error 101 with
// its text, stoppedOnError, the queued downloads dropped and counted, local copies refused.
TEST_F(UnsortedSetFixture, DownloadThreadErrorStopsTheDownload) {
  // Declared before the set and so destroyed after it, because the set's clients hold a reference
  // to the gate.
  Gate gate;
  factory_.setUp = [&gate](FakeClient& c) {
    // The blocks below are LSS blocks and go over SFP, so clients of the other kind keep their
    // default behaviour.
    if (!c.isSFPClient()) return;
    Outcome failed;
    failed.ok = false;
    failed.code = DownloadFileTask::kClientThreadFailedCode;
    failed.text = "socket reader ended";
    c.setFallback(failed);
    // Holds the first attempt until all five blocks are queued. Otherwise the failure could come
    // while blocks are still being added, and the dropped count would vary from run to run.
    c.onAttempt = [&gate](const std::string&) { gate.wait(); };
  };
  auto set = makeSet(OfflineDataType::UNSORTED_FOLDER, dir_.file("Set"));
  ASSERT_TRUE(set->createConnections({logger()}));
  for (int i = 1; i <= 5; ++i) {
    RdbTraceBlock b = blockAt("lss/", "lss" + std::to_string(i) + ".qdt", 100, static_cast<uint64_t>(i));
    b.setLssFlag(true);
    // Decimal digits serve as hex here, which holds while the ids stay below 10.
    b.Comment = "lss0x" + std::to_string(i);
    download(*set, b);
  }
  gate.waitArrived();
  gate.open();
  set->waitForAllThreads();

  const LockedErrorList errors = set->getErrors(false);
  EXPECT_TRUE(errors.contains(101));
  EXPECT_TRUE(set->isStoppedOnError());
  // Five blocks less the one held at the gate leaves four in the queue.
  EXPECT_EQ(set->getDroppedCount(), 4u);
  EXPECT_TRUE(set->getDownloadedFiles().empty());

  const std::string local = dir_.file("local.qdt");
  testsupport::writeFile(local, "local bytes");
  // A stopped set turns a local copy away silently: no file appears and the error list keeps its
  // length.
  set->copyLocalTraceBlock(local, blockAt("can/", "local.qdt", 11));
  EXPECT_FALSE(fs::exists(dir_.path() / "Set.tmp/data/can/local.qdt"));
  EXPECT_EQ(set->getErrors(false).size(), errors.size());
}

// The first set has no connections at all and drops its block without an error, staying idle. The
// second tries to connect, fails and records one entry with code 6 and an empty text.
TEST_F(UnsortedSetFixture, FailedConnectionsGiveErrorSixAndUnknownLoggersAreDropped) {
  auto set = makeSet(OfflineDataType::UNSORTED_FOLDER, dir_.file("Set"));
  download(*set, blockAt("can/", "nowhere.qdt", 10));
  EXPECT_TRUE(set->isIdle());
  EXPECT_TRUE(set->getErrors(false).empty());
  set->waitForAllThreads();

  // Makes the first connection attempt fail. The set above made none, so the failure meets the
  // second set.
  factory_.failConnectNumber = 1;
  auto failing = makeSet(OfflineDataType::UNSORTED_FOLDER, dir_.file("Other"));
  EXPECT_FALSE(failing->createConnections({logger()}));
  const auto entries = failing->getErrors(true).entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0], (LockedErrorList::Entry{6, ""}));
  // The previous getErrors(true) took the entry out of the set, so a second call finds nothing.
  EXPECT_TRUE(failing->getErrors(true).empty());
}

// Local copies: a file or a zip entry of an offline image; an unreadable source is an error,
// never an empty block counted as good.
TEST_F(UnsortedSetFixture, LocalCopiesReadFilesAndZipEntriesAndReportUnreadableSources) {
  // The upper-case ending checks that the archive is recognised regardless of case. A path into it
  // is the archive's path, a slash and the entry name.
  const std::string image = dir_.file("img/Set.ZIP");
  fs::create_directories(dir_.path() / "img");
  testsupport::writeFile(dir_.file("entry.qdt"), "entry bytes");
  ASSERT_TRUE(CommonFunc::zipFile(dir_.file("entry.qdt"), image));  // entry "entry.qdt"
  testsupport::writeFile(dir_.file("img/set/data/lss/f.qdt"), "file bytes");
  testsupport::writeFile(dir_.file("img/set/data/can/empty.qdt"), "");
  // A real folder whose name ends in .zip: the ending alone must not decide that a path leads into
  // an archive.
  testsupport::writeFile(dir_.file("img/trip.zip/data/can/z.qdt"), "folder bytes");

  // An error of 0 means that no entry is looked up for the case; the total of three at the end
  // catches unexpected ones. An empty source file is treated like a missing one, with code 22,
  // even though its block announces a size of 0.
  struct Case {
    const char* label;
    std::string path;
    RdbTraceBlock block;
    std::string stored;  // empty: nothing stored
    bool listed;
    int32_t error;
  } cases[] = {
      {"file", dir_.file("img/set/data/lss/f.qdt"), blockAt("lss/", "f.qdt", 10), "file bytes", true, 0},
      {"zip entry, case ignored", image + "/entry.qdt", blockAt("can/", "entry.qdt", 11), "entry bytes", true, 0},
      {"repaired keeps its folder", dir_.file("img/set/data/lss/f.qdt"), blockAt("logic_repaired/", "r.qdt", 10),
       "file bytes", true, 0},
      {"missing file", dir_.file("img/set/data/lss/none.qdt"), blockAt("lss/", "none.qdt", 10), "", false, 22},
      {"empty file", dir_.file("img/set/data/can/empty.qdt"), blockAt("can/", "empty.qdt", 0), "", false, 22},
      {"missing zip entry", image + "/nothing.qdt", blockAt("can/", "nothing.qdt", 10), "", false, 22},
      {"folder named like a zip", dir_.file("img/trip.zip/data/can/z.qdt"), blockAt("can/", "z.qdt", 12),
       "folder bytes", true, 0},
  };
  cases[0].block.LoggerModuleName = "lssLogger0";
  RdbTraceBlock sorted = blockAt("can/", "sorted.qdt", 10);
  // The folder is can/, as for blocks that are listed, so it is the module name that keeps this
  // copy off the list.
  sorted.LoggerModuleName = "fpgamnml_sorted";

  auto set = makeSet(OfflineDataType::UNSORTED_FOLDER, dir_.file("Out"));
  // No connections are created, as local copies work without them.
  for (const Case& c : cases) set->copyLocalTraceBlock(c.path, c.block);
  set->copyLocalTraceBlock(dir_.file("img/set/data/lss/f.qdt"), sorted);

  const LockedErrorList errors = set->getErrors(false);
  const std::set<std::string> listed = set->getDownloadedFiles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A local copy keeps its folder, so r.qdt is expected under logic_repaired/, while a
    // downloaded repaired block moves to lss/.
    const fs::path stored = dir_.path() / "Out.tmp/data" / (c.block.FilePath.str() + c.block.FileName);
    if (c.stored.empty()) {
      EXPECT_FALSE(fs::exists(stored));
    } else {
      EXPECT_EQ(testsupport::readFile(stored), c.stored);
    }
    EXPECT_EQ(listed.count(c.block.FileName), c.listed ? 1u : 0u);
    if (c.error != 0) {
      // For local copies the error text is the bare file name, without folder or file id.
      EXPECT_TRUE(errors.containsEntry(c.error, c.block.FileName));
    }
  }
  // The missing file, the empty file and the missing zip entry.
  EXPECT_EQ(errors.size(), 3u);
  EXPECT_TRUE(fs::exists(dir_.path() / "Out.tmp/data/can/sorted.qdt"));
  EXPECT_EQ(listed.count("sorted.qdt"), 0u) << "sorted copies are written but not listed";
}

// The zip writer wants 12 MiB free before an entry.
TEST_F(UnsortedSetFixture, ZipEntryNeedsTwelveMebibytesFree) {
  testsupport::writeFile(dir_.file("src.qdt"), "some bytes");
  // The limit is 12 x 1024 x 1024 = 12582912 bytes: one byte less is refused and exactly that much
  // is accepted.
  for (const int64_t free : {int64_t{12582911}, int64_t{12582912}}) {
    SCOPED_TRACE(free);
    testsupport::LogCapture log;
    const std::string path = dir_.file("Z" + std::to_string(free) + ".zip");
    auto set = makeSet(OfflineDataType::UNSORTED_ZIP, path);
    // Replaces the query of the real disk, so the outcome does not depend on the machine the test
    // runs on.
    set->setFreeSpaceFunction([free](const std::string&) { return free; });
    set->copyLocalTraceBlock(dir_.file("src.qdt"), blockAt("can/", "b.qdt", 10));
    const bool written = free >= 12582912;
    EXPECT_EQ(set->getErrors(false).containsEntry(23, "b.qdt"), !written);
    EXPECT_EQ(log.contains("Failed to write data/can/b.qdt. Not enough free disk space!"), !written);
    set->finish(false);
    // The refused entry does not spoil the set: close() still succeeds and the entry is simply
    // absent.
    ASSERT_TRUE(set->close());
    EXPECT_EQ(zipEntry(path, "data/can/b.qdt"), written ? "some bytes" : "<missing>");
  }
}

// A zip set splits into parts at its maximum size; every part is a sound zip holding its
// blocks and a database that lists them, and the events reach every part while a live worker
// keeps adding them.
TEST_F(UnsortedSetFixture, ZipSetSplitsIntoSoundPartsWhileEventsArrive) {
  // One event exists before the first block, which is why each part's database can be required to
  // hold at least one.
  RdbEventTbl initial(1);
  initial[0].DataBaseEntryId = 1;
  auto set = makeSet(OfflineDataType::LIVE_ZIP, dir_.file("Live.zip"), 1, initial);

  std::atomic<bool> done{false};
  std::atomic<uint64_t> added{0};
  std::thread worker([&] {
    // A bounded number, so that every part's database stays small.
    for (uint64_t id = 2; !done && id <= 3000; ++id) {
      RdbEvent e;
      e.DataBaseEntryId = id;
      e.EventTimeUTC = id;
      set->addEvent(e);
      // The initial event is not counted: after the event with id 2 the value is 1. It is stored
      // once addEvent has returned, so after join() it is the exact number of added events.
      added = id - 1;
      std::this_thread::yield();
    }
  });
  // Bytes that do not compress, so that the parts really fill up.
  std::mt19937 random(20240131);
  std::vector<RdbTraceBlock> blocks;
  std::vector<std::string> contents;
  // Eight blocks of 400000 bytes make 3200000, which cannot fit into two parts of 1 MB. The ids
  // run from 101 to 108.
  for (uint64_t i = 1; i <= 8; ++i) {
    std::string bytes(400000, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    blocks.push_back(blockAt("can/", "c" + std::to_string(i) + ".qdt", bytes.size(), 100 + i));
    contents.push_back(bytes);
    // The same source file is overwritten on each pass. This works because copyLocalTraceBlock has
    // finished reading it when it returns.
    testsupport::writeFile(dir_.file("src.qdt"), bytes);
    set->copyLocalTraceBlock(dir_.file("src.qdt"), blocks.back());
  }
  // The worker has to end before finish(), so that no event arrives once the last database is
  // being written and the final count is settled.
  done = true;
  worker.join();
  EXPECT_TRUE(set->getErrors(false).empty());
  set->finish(false);
  ASSERT_TRUE(set->close());

  const std::vector<std::string> parts = set->getParts();
  ASSERT_GE(parts.size(), 3u);
  // Rows are added up over the parts, so a block listed in two of them would push the sum past
  // eight.
  size_t listed = 0;
  for (const std::string& part : parts) {
    SCOPED_TRACE(part);
    EXPECT_NE(commandOutput("unzip -t '" + part + "'").find("No errors detected"), std::string::npos);
    const std::string rdb = dir_.file("part.sqlite");
    ASSERT_TRUE(CommonFunc::unzipFile(part, "rdb/rdb.sqlite", rdb, -1));
    const RdbTraceBlockTbl rows = databaseBlocks(rdb);
    listed += rows.size();
    // The id leads back to the source bytes: id 101 is contents[0] and id 108 is contents[7]. A
    // row must therefore name a block that lies in the same part.
    for (const RdbTraceBlock& row : rows)
      EXPECT_EQ(zipEntry(part, "data/can/" + row.FileName), contents[row.DataBaseEntryId - 101]) << row.FileName;
    EXPECT_GE(databaseEvents(rdb).size(), 1u);
    fs::remove(rdb);
  }
  EXPECT_EQ(listed, blocks.size());
  const std::string rdb = dir_.file("last.sqlite");
  ASSERT_TRUE(CommonFunc::unzipFile(parts.back(), "rdb/rdb.sqlite", rdb, -1));
  // The worker's events plus the initial one.
  EXPECT_EQ(databaseEvents(rdb).size(), added.load() + 1) << "the last part holds every event";
}

// A disk that fills up: the write fails, the listener's check finds the disk full, the
// download stops with errors 23 and 57, and no partial block file stays behind.
TEST_F(UnsortedSetFixture, FullDiskStopsTheDownloadWithoutPartialBlocks) {
  // The served block has 8 MiB and the disk 6 MiB, so the write must fail partway. The body
  // returns a verdict instead of asserting, since ASSERT cannot be used in a lambda that returns a
  // value.
  const auto outcome = testsupport::runOnSmallDisk(
      testsupport::SmallDiskKind::Tmpfs, 6u << 20, dir_.str(), [&](const std::string& folder) {
        serve(8u << 20);
        OfflineDataUnsorted set(&owner_, OfflineDataType::UNSORTED_FOLDER, kVersion, RdbEventTbl{}, 3891, factory_);
        if (!set.create(folder + "/Set", folder, false)) return false;
        RecordingSink sink;
        UnsortedDownloadListener listener(&sink, nullptr, 1u << 24);
        set.addDownloadListener(&listener);
        if (!set.createConnections({logger()})) return false;
        download(set, blockAt("can/", "big.qdt", 8u << 20, 1));
        set.waitForAllThreads();
        const LockedErrorList errors = set.getErrors(false);
        // Folders may stay behind; only regular files count as leftovers.
        bool leftovers = false;
        for (const auto& e : fs::recursive_directory_iterator(folder + "/Set.tmp/data"))
          leftovers = leftovers || e.is_regular_file();
        return errors.contains(23) && errors.contains(57) && set.isStoppedOnError() && listener.isAborted() &&
               set.getDownloadedFiles().empty() && !leftovers;
      });
  // Where such a disk cannot be set up, the test is skipped and does not fail.
  if (outcome.result == testsupport::SmallDiskResult::Unavailable) GTEST_SKIP() << outcome.detail;
  EXPECT_EQ(outcome.result, testsupport::SmallDiskResult::Passed) << outcome.detail;
}

// The disk fills while the set's reference database is written (the blocks fit): the set
// cannot be opened again without it, so it keeps its temporary name and close() says so.
// A folder of the set replaced by a link while the set is written: blocks are written below
// the set without following links, so nothing lands outside it.
TEST_F(UnsortedSetFixture, LinkedFolderInsideTheSetTakesNoBlock) {
  testsupport::writeFile(dir_.file("src.qdt"), "some bytes");
  fs::create_directories(dir_.path() / "outside");
  auto set = makeSet(OfflineDataType::UNSORTED_FOLDER, dir_.file("Set"));
  fs::create_directories(dir_.path() / "Set.tmp" / "data");
  // A write by plain path would follow this link and create outside/b.qdt. The link is put in
  // place after create(), so the set has to notice it when the block is written.
  fs::create_directory_symlink(dir_.path() / "outside", dir_.path() / "Set.tmp" / "data" / "can");
  set->copyLocalTraceBlock(dir_.file("src.qdt"), blockAt("can/", "b.qdt", 10, 1));
  EXPECT_TRUE(fs::is_empty(dir_.path() / "outside"));
  // The block is treated as a failed write and stays out of the downloaded files, so a resume
  // would fetch it again.
  EXPECT_TRUE(set->getErrors(false).containsEntry(23, "b.qdt"));
  EXPECT_TRUE(set->getDownloadedFiles().empty());
}

// Runs a folder set and a zip set through the same steps: store a block, let finish() fail on the
// database, then see close() refuse. Each kind works in its own folder, so their targets do not
// meet.
TEST_F(UnsortedSetFixture, SetWhoseDatabaseWasNotWrittenIsNotClosedUnderItsName) {
  testsupport::writeFile(dir_.file("src.qdt"), "some bytes");
  struct Case {
    const char* name;
    OfflineDataType kind;
    const char* path;
  };
  const Case cases[] = {{"folder", OfflineDataType::UNSORTED_FOLDER, "Set"},
                        {"zip", OfflineDataType::UNSORTED_ZIP, "Set.zip"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Files of up to 8 KiB: a block fits, a reference database does not.
    const auto outcome = testsupport::runOnSmallDisk(
        testsupport::SmallDiskKind::FileLimit, 8 * 1024, dir_.str(), [&](const std::string& folder) {
          const std::string work = folder + "/" + c.name;
          fs::create_directories(work);
          const std::string target = work + "/" + c.path;
          OfflineDataUnsorted set(&owner_, c.kind, kVersion, RdbEventTbl{}, 3891, factory_);
          if (!set.create(target, work, false)) return false;
          set.copyLocalTraceBlock(dir_.file("src.qdt"), blockAt("can/", "b.qdt", 10, 1));
          // Shows that the small block itself fits under the limit, so the error read next comes
          // from finish().
          if (set.getDownloadedFiles().count("b.qdt") != 1) return false;
          set.finish(false);
          std::string errorPath;
          if (set.getLastError(errorPath) != 23) return false;  // finish saw the failure
          const bool closed = set.close();
          // The error must survive close(), and the set must remain under its .tmp name with
          // nothing at the target path.
          return !closed && set.getLastError(errorPath) == 23 && !fs::exists(target) && fs::exists(target + ".tmp");
        });
    if (outcome.result == testsupport::SmallDiskResult::Unavailable) GTEST_SKIP() << outcome.detail;
    EXPECT_EQ(outcome.result, testsupport::SmallDiskResult::Passed) << outcome.detail;
  }
}

// Connection-state listeners asked in order; the first that gives up aborts the set: queued
// downloads are dropped and counted, later listeners are not asked.
class GivingUp : public FileTransferConnectionStateListener {
 public:
  // The answer is what the set gets back when it asks: true to go on trying, false to give up.
  explicit GivingUp(bool answer) : answer_(answer) {}
  bool onFileTransferConnectionBroken(const std::string&) override {
    ++asked;
    return answer_;
  }
  // Can be raised on a download thread and is read by the test thread, hence atomic.
  std::atomic<int> asked{0};

 private:
  bool answer_;
};

TEST_F(UnsortedSetFixture, ConnectionListenerGivingUpAbortsTheDownload) {
  // Both clock objects are declared before the set, so the replacement is in place before download
  // threads start and is removed after the set is gone.
  pipelinefakes::PauseCountingClock clock;
  platform::ScopedClock scoped(clock);
  Gate gate;
  // With the link down and each read failing, the set has to ask its listeners whether to go on.
  factory_.linkWorks = false;
  factory_.setUp = [&gate](FakeClient& c) {
    Outcome failed;
    failed.ok = false;
    failed.code = FTP_READ_REMOTE_FILE_ERROR;
    c.setFallback(failed);
    c.defaultCheck = false;
    c.onAttempt = [&gate](const std::string&) { gate.wait(); };
  };
  auto set = makeSet(OfflineDataType::UNSORTED_FOLDER, dir_.file("Set"));
  GivingUp keepsGoing(true);
  GivingUp givesUp(false);
  GivingUp never(true);
  // Registration order is asking order: the first answers true, the second false, and that ends
  // the round before the third.
  for (GivingUp* l : {&keepsGoing, &givesUp, &never}) set->addConnectionStateListener(l);
  ASSERT_TRUE(set->createConnections({logger()}));
  for (int i = 1; i <= 4; ++i) download(*set, blockAt("can/", "c" + std::to_string(i) + ".qdt", 10));
  gate.waitArrived();
  gate.open();
  set->waitForAllThreads();

  EXPECT_TRUE(set->isAborted());
  // Giving up is an abort and is kept apart from a stop on error, which a failed download thread
  // causes.
  EXPECT_FALSE(set->isStoppedOnError());
  // Four blocks were queued and one was held at the gate, which leaves three to drop.
  EXPECT_EQ(set->getDroppedCount(), 3u);
  // How often a listener is asked is left open; what counts is that the first two were reached and
  // the third was not.
  EXPECT_GE(keepsGoing.asked.load(), 1);
  EXPECT_GE(givesUp.asked.load(), 1);
  EXPECT_EQ(never.asked.load(), 0);
  EXPECT_TRUE(set->getDownloadedFiles().empty());
}

TEST_F(UnsortedSetFixture, FinalNameFillsTheEndTimePlaceholder) {
  // A name that starts with a bracketed date gets its end time in the same bracketed form, and the
  // largest 64-bit value becomes MAX_TIME. The case with an empty expected name uses
  // 1706723102000000, which is 2024-01-31 17:45:02 UTC; a time zone shift cannot move that out of
  // 2024, so the prefix check holds on any host.
  struct Case {
    const char* label;
    std::string name;
    bool useDataEndTime;
    uint64_t dataEndTime;
    std::string expected;  // relative to the temp folder
  } cases[] = {
      {"no placeholder", "Run.zip", false, 0, "Run.zip"},
      {"block end time", "Drive_ENDTIME.zip", false, 0, "Drive_20231114_221340.zip"},
      {"data end time", "Drive_ENDTIME.zip", true, 1706723102000000, ""},
      {"bracketed", "[2024-01-31]_08.00.00_ENDTIME.zip", false, 0, "[2024-01-31]_08.00.00_[2023-11-14]_22.13.40.zip"},
      {"maximum time", "Drive_ENDTIME.zip", true, UINT64_MAX, "Drive_MAX_TIME.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const TempDir area;
    OfflineDataUnsorted set(&owner_, OfflineDataType::LIVE_ZIP, kVersion, RdbEventTbl{}, 3891, factory_);
    ASSERT_TRUE(set.create(area.file(c.name), area.str(), false));
    // Set in each case, also where useDataEndTime is false; there the name must come from the
    // block's end time instead.
    set.setDataEndTime(c.dataEndTime);
    serve(1);
    ASSERT_TRUE(set.createConnections({logger()}));
    // Id 20000 puts the end at 1700000000000000 + 20000 x 1000, which is 20 seconds after 22:13:20
    // UTC and gives the 221340 in the expected names.
    download(set, blockAt("can/", "b.qdt", 1, 20000));
    set.waitForAllThreads();
    // Asked once the block has arrived, because its end time feeds the name. The result is the
    // full target path without the .tmp ending.
    const std::string name = set.getFinalName(c.useDataEndTime);
    if (c.expected.empty()) {
      // Host time zone: only the shape is fixed.
      EXPECT_EQ(name.find("ENDTIME"), std::string::npos) << name;
      EXPECT_EQ(name.rfind(area.file("Drive_2024"), 0), 0u) << name;
    } else {
      EXPECT_EQ(name, area.file(c.expected));
    }
    set.finish(false);
    set.close();
  }
}

}  // namespace
}  // namespace OfflineDataUnsortedTest
