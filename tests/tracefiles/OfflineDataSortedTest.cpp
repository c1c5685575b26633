#include "tracefiles/OfflineDataSorted.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "common/ChannelMapping.h"
#include "common/ChannelStartOffsets.h"
#include "common/CommonFunc.h"
#include "messages/core/BusTypeNames.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/system/EofMessage.h"
#include "messages/system/FileTimeMessage.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"
#include "messages/system/NgEventTypes.h"
#include "messages/system/ShutDownMessage.h"
#include "messages/system/SimpleMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"
#include "messages/system/SystemNgEventMessage.h"
#include "messages/system/TraceFileMetaInfoMessage.h"
#include "rdb/QLXReferenceDb.h"
#include "rdb/QLXTbl.h"
#include "rdb/RdbEventTbl.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/ReferenceDb.h"
#include "support/LogCapture.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "tracefiles/DownloadResumeInfo.h"
#include "tracefiles/QdtFileCache.h"
#include "tracefiles/TraceFileMetaInfo.h"
#include "SortedSetSupport.h"
#include "SyncNotes.h"
#include "QdtReadSupport.h"

namespace OfflineDataSortedTest {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

constexpr uint64_t kFirst = 1'700'000'000'123'456;  // 2023-11-14 22:13:20 UTC

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

using qdtreadtest::readWithPython;

bool readerAccepts(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (line.rfind("error", 0) == 0 || line.rfind("status", 0) == 0) return false;
  }
  return !lines.empty();
}

// The rows of an SQL query on a database file, by the sqlite3 program ("|" between columns).
std::vector<std::string> sqlite(const TempDir& dir, const std::string& db, const std::string& query) {
  const std::string out = dir.file("sqlite.out");
  const int status = testsupport::runCommand("sqlite3 '" + db + "' '" + query + "' > '" + out + "' 2>&1");
  std::vector<std::string> lines = splitLines(testsupport::readFile(out));
  if (status != 0) lines.push_back("status " + std::to_string(status));
  return lines;
}

MessageArray recordOf(const MessageBase& message) {
  std::vector<uint8_t> bytes;
  message.serialize(bytes, false, false);
  return MessageArray(bytes.data(), bytes.size());
}

MessageArray can(uint64_t time, uint8_t channel, uint8_t value = 0) {
  const uint8_t data[4] = {value, 0x11, 0x22, 0x33};
  return recordOf(CANExtTraceMessage(time, channel, 0, 0, CAN_FORMAT_STANDARD, 4, 0x100 + channel, data));
}

MessageArray event(uint8_t type, uint64_t time, const std::string& comment = "c") {
  return recordOf(SystemNgEventMessage(time, type, time, "UTC0", comment, 4, ""));
}

// The records of a trace file as our own reader gives them back, absolute, between its leading
// records and its trailer.
std::vector<std::vector<uint8_t>> recordsOf(const std::string& path) {
  std::vector<std::vector<uint8_t>> out;
  seqtest::forEachSortedRecord(path, [&](const MessageArray& record) {
    out.emplace_back(record.getData(), record.getData() + record.getRecordSize());
  });
  return out;
}

std::vector<uint8_t> bytesOf(const MessageArray& record) {
  return std::vector<uint8_t>(record.getData(), record.getData() + record.getRecordSize());
}

std::vector<std::string> traceFiles(const fs::path& set) {
  std::vector<std::string> names;
  if (!fs::exists(set / "data" / "trace")) return names;
  for (const auto& entry : fs::directory_iterator(set / "data" / "trace")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class SortedSet : public ::testing::Test {
 protected:
  void SetUp() override {
    registerAllMessageFactories();
    fs::create_directories(dir_.path() / "tmp");
  }

  std::unique_ptr<OfflineDataSorted> makeSet(OfflineDataType type = OfflineDataType::SORTED_FOLDER,
                                             uint32_t maxFileSizeMB = 100) {
    auto set = std::make_unique<OfflineDataSorted>(nullptr, type, ReferenceDb::kFormatVersion, "01234", 100,
                                                   maxFileSizeMB);
    const std::string path = type.isZip() ? setPath() + ".zip" : setPath();
    EXPECT_TRUE(set->create(path, dir_.file("tmp"), false));
    set->setLoggerTZ("UTC0");
    return set;
  }
  std::string setPath() const { return dir_.file("set"); }
  // The folder set while it is written (before close).
  fs::path openFolder() const { return dir_.path() / "set.tmp"; }

  RdbTraceBlockTbl blocksIn(const std::string& rdb) {
    ReferenceDb db(0);
    RdbTraceBlockTbl rows;
    EXPECT_EQ(db.openDb(rdb, true, false, ReferenceDb::kFormatVersion), 0);
    db.getTraceBlockTbl(rows);
    db.closeDb();
    return rows;
  }
  RdbEventTbl eventsIn(const std::string& rdb) {
    ReferenceDb db(0);
    RdbEventTbl rows;
    EXPECT_EQ(db.openDb(rdb, true, false, ReferenceDb::kFormatVersion), 0);
    db.getEventTbl(rows);
    db.closeDb();
    return rows;
  }

  TempDir dir_;
};

// A folder set: files split at the end events, named in the logger's time, each read back
// record for record by our reader and accepted by the independent one; one row per file and
// per event in the set's database, with ids in the order they were handed out.
TEST_F(SortedSet, FolderSetHoldsFilesRowsAndEvents) {
  auto set = makeSet();
  set->setQdtVersion({3, 9, 1, 0});
  std::vector<MessageArray> first = {can(kFirst, 1), can(kFirst + 1'000, 2), can(kFirst + 2'000, 1, 7)};
  for (MessageArray& r : first) ASSERT_TRUE(set->writeMessage(r));
  MessageArray marker = event(EVENT_MARKER, kFirst + 2'500);
  ASSERT_TRUE(set->writeMessage(marker)) << "a marker ends no file";
  MessageArray shutdown = event(EVENT_SHUTDOWN, kFirst + 3'000);
  ASSERT_TRUE(set->writeMessage(shutdown));
  MessageArray later = can(kFirst + 60'000'000, 3);
  ASSERT_TRUE(set->writeMessage(later));
  set->finish(false);
  ASSERT_TRUE(set->close());

  const fs::path folder = setPath();
  const std::vector<std::string> names = traceFiles(folder);
  ASSERT_EQ(names, (std::vector<std::string>{"krnx01234_Block00001_20231114_221320_20231114_221320_[+0+0].xqdt",
                                             "krnx01234_Block00002_20231114_221420_20231114_221420_[+0+0].xqdt"}));
  for (const std::string& name : names) {
    EXPECT_TRUE(readerAccepts(readWithPython(dir_, (folder / "data/trace" / name).string()))) << name;
  }
  // The first file gives back its records as they went in, then the shut-down record.
  const std::vector<std::vector<uint8_t>> back = recordsOf((folder / "data/trace" / names[0]).string());
  ASSERT_EQ(back.size(), 4u);
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(back[i], bytesOf(first[i])) << i;
  EXPECT_EQ(back[3], bytesOf(recordOf(ShutDownMessage(0, false, false, false, kFirst + 3'000))));

  const std::string rdb = (folder / "rdb/rdb.sqlite").string();
  const RdbTraceBlockTbl blocks = blocksIn(rdb);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].FileName, names[0]);
  EXPECT_EQ(blocks[0].FilePath.str(), "trace/");
  EXPECT_EQ(blocks[0].LoggerModuleName.str(), "client");
  EXPECT_EQ(blocks[0].BlockNumber, 1u);
  EXPECT_EQ(blocks[0].DataStartTimeUTC, kFirst);
  EXPECT_EQ(blocks[0].DataEndTimeUTC, kFirst + 2'000) << "the shut-down record does not move the end";
  EXPECT_EQ(blocks[0].CAN_CANextData.str(), "01, 02");
  EXPECT_EQ(blocks[1].BlockNumber, 2u);
  EXPECT_EQ(blocks[1].CAN_CANextData.str(), "03");
  // DataFileSize is the file without its trailer: the trailer offset in the file's header.
  const std::vector<std::string> lines = readWithPython(dir_, (folder / "data/trace" / names[0]).string());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "traileroffset " + std::to_string(blocks[0].DataFileSize)),
            lines.end());
  EXPECT_EQ(blocks[0].DataSize, blocks[0].DataFileSize);

  const RdbEventTbl events = eventsIn(rdb);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].Type, EVENT_MARKER);
  EXPECT_EQ(events[1].Type, EVENT_SHUTDOWN);
  EXPECT_EQ(events[1].EventTimeUTC, kFirst + 3'000);
  EXPECT_EQ(events[0].DataBaseEntryId, 1u) << "the marker came before the first file was finished";
  EXPECT_EQ(blocks[0].DataBaseEntryId, 2u);
  EXPECT_EQ(events[1].DataBaseEntryId, 3u) << "the shut-down's row follows its file's";
  EXPECT_EQ(blocks[1].DataBaseEntryId, 4u);
  // The same rows through the sqlite3 program.
  EXPECT_EQ(sqlite(dir_, rdb, "SELECT DataBaseEntryId, BlockNumber FROM TraceBlockTbl ORDER BY DataBaseEntryId;"),
            (std::vector<std::string>{"2|1", "4|2"}));
}

// Each event that ends a recording ends the open file, after the record that marks it in the
// file (none for the end of a test drive); the event's row follows the file's.
TEST_F(SortedSet, EndingEventsCloseTheFileWithTheirRecord) {
  struct Case {
    uint8_t type;
    int lastId;  // of the file's last record; -1: the data record itself
  };
  const Case cases[] = {{EVENT_SHUTDOWN, MSGID_SHUTDOWN},
                        {EVENT_SUDDEN_DEATH, MSGID_SHUTDOWN},
                        {EVENT_TIME_SET, MSGID_TIMEJUMP},
                        {EVENT_STOP_TESTDRIVE, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    TempDir dir;
    fs::create_directories(dir.path() / "tmp");
    OfflineDataSorted set(nullptr, OfflineDataType::SORTED_FOLDER, ReferenceDb::kFormatVersion, "00000", 100, 100);
    ASSERT_TRUE(set.create(dir.file("set"), dir.file("tmp"), false));
    MessageArray a = can(kFirst, 1);
    MessageArray e = event(c.type, kFirst + 500);
    ASSERT_TRUE(set.writeMessage(a));
    ASSERT_TRUE(set.writeMessage(e));
    ASSERT_EQ(set.getTraceBlocks().size(), 1u);
    ASSERT_EQ(set.getEvents().size(), 1u);
    EXPECT_EQ(set.getEvents()[0].DataBaseEntryId, set.getTraceBlocks()[0].DataBaseEntryId + 1);
    EXPECT_EQ(set.getTraceBlocks()[0].DataEndTimeUTC, kFirst);
    const std::vector<std::vector<uint8_t>> back =
        recordsOf(dir.file("set.tmp/data/trace/") + set.getTraceBlocks()[0].FileName);
    ASSERT_EQ(back.size(), c.lastId < 0 ? 1u : 2u);
    if (c.lastId >= 0) {
      const MessageArray last(back[1].data(), back[1].size());
      EXPECT_EQ(last.getMessageId(), c.lastId);
      EXPECT_EQ(last.getTimeStamp(), kFirst + 500);
    }
  }
}

// A shut-down while no file is open still gives its event row (it used to vanish); a set that
// got only records the set writes itself has no trace file, but its database.
TEST_F(SortedSet, EventWithoutOpenFileKeepsItsRow) {
  auto set = makeSet();
  // Records the set writes itself are left out.
  for (MessageArray own : {recordOf(FileTimeMessage(kFirst - 123'456, 0)), recordOf(EofMessage(0, kFirst)),
                           recordOf(ShutDownMessage(0, false, false, false, kFirst))}) {
    ASSERT_TRUE(set->writeMessage(own));
  }
  for (uint8_t type : {EVENT_SHUTDOWN, EVENT_SUDDEN_DEATH, EVENT_TIME_SET}) {
    MessageArray e = event(type, kFirst + type);
    ASSERT_TRUE(set->writeMessage(e));
  }
  set->finish(false);
  ASSERT_TRUE(set->close());
  EXPECT_TRUE(traceFiles(setPath()).empty());
  const RdbEventTbl events = eventsIn(setPath() + "/rdb/rdb.sqlite");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].Type, EVENT_SHUTDOWN);
  EXPECT_EQ(set->getMetaInfo().getEvents().size(), 3u);
}

// With a maximum of 1 MiB a file ends with the first record that brings it to 1 MiB + 48
// bytes or more, and the next record opens the next file.
TEST_F(SortedSet, FileEndsAtTheMaximumSize) {
  auto set = makeSet(OfflineDataType::SORTED_FOLDER, 1);
  MessageArray probe = can(kFirst, 1);
  const uint64_t recordSize = probe.getRecordSize();
  uint64_t written = 0;
  uint64_t n = 0;
  // Records until the first file is stored.
  while (set->getTraceBlocks().empty()) {
    MessageArray r = can(kFirst + n, static_cast<uint8_t>(n % 4), static_cast<uint8_t>(n));
    ASSERT_TRUE(set->writeMessage(r));
    written += recordSize;
    ++n;
    ASSERT_LT(written, 2u * 1048576u);
  }
  const RdbTraceBlock first = set->getTraceBlocks()[0];
  EXPECT_GE(first.DataFileSize, set->getMaxFileSize());
  EXPECT_LT(first.DataFileSize - recordSize, set->getMaxFileSize()) << "one record earlier was below the limit";
  MessageArray next = can(kFirst + n, 1);
  ASSERT_TRUE(set->writeMessage(next));
  set->finish(false);
  ASSERT_EQ(set->getTraceBlocks().size(), 2u);
  EXPECT_EQ(set->getTraceBlocks()[1].BlockNumber, 2u);
  EXPECT_EQ(set->getTraceBlocks()[1].DataStartTimeUTC, kFirst + n);
  EXPECT_EQ(set->getTraceBlocks()[0].CAN_CANextData.str(), "00, 01, 02, 03");
  EXPECT_EQ(set->getTraceBlocks()[1].CAN_CANextData.str(), "01") << "a channel of the last file counts again";
}

// A progress step stored on the set's own thread holds the rows and events as they were when
// it was asked for, and is in place (synced) before the next file takes its name; closing the
// set drops it.
TEST_F(SortedSet, StepStoredInTheBackgroundComesBeforeTheNextFile) {
  auto set = makeSet();
  MessageArray first = can(kFirst, 1);
  ASSERT_TRUE(set->writeMessage(first));
  set->setHeaderMessages(std::vector<const MessageArray*>{});
  ASSERT_EQ(set->getTraceBlocks().size(), 1u);
  set->storeProgressInBackground({{"blocks", "first=true\r\n"}});
  MessageArray second = can(kFirst + 1'000'000, 2);
  ASSERT_TRUE(set->writeMessage(second));
  set->setHeaderMessages(std::vector<const MessageArray*>{});
  ASSERT_EQ(set->getTraceBlocks().size(), 2u);
  const fs::path step = openFolder() / OfflineDataBase::kProgressFolder;
  EXPECT_EQ(testsupport::readFile(step / "blocks"), "first=true\r\n");
  const RdbTraceBlockTbl rows = blocksIn((step / "rdb.sqlite").string());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].FileName, set->getTraceBlocks()[0].FileName);
  set->finish(false);
  ASSERT_TRUE(set->close());
  EXPECT_FALSE(fs::exists(fs::path(setPath()) / OfflineDataBase::kProgressFolder));
}

// A file that cannot be stored stays in memory whole, and is stored by the next call that
// finishes files once the obstacle is gone: no record is lost.
TEST_F(SortedSet, FileThatCannotBeStoredIsKeptAndStoredLater) {
  auto set = makeSet();
  MessageArray a = can(kFirst, 1);
  ASSERT_TRUE(set->writeMessage(a));
  // A file where the trace folder should be stops the write.
  testsupport::writeFile(openFolder() / "data" / "trace", "in the way");
  MessageArray end = event(EVENT_STOP_TESTDRIVE, kFirst + 10);
  EXPECT_FALSE(set->writeMessage(end));
  std::string path;
  EXPECT_EQ(set->getLastError(path), 23u);
  EXPECT_TRUE(set->hasUnstoredFile());
  EXPECT_EQ(set->getEvents().size(), 1u) << "the event is kept too";

  MessageArray b = can(kFirst + 5'000'000, 2);
  EXPECT_FALSE(set->writeMessage(b)) << "still in the way";
  fs::remove(openFolder() / "data" / "trace");
  ASSERT_TRUE(set->writeMessage(b));
  EXPECT_FALSE(set->hasUnstoredFile());
  set->finish(false);
  ASSERT_TRUE(set->close());

  const std::vector<std::string> names = traceFiles(setPath());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(recordsOf(setPath() + "/data/trace/" + names[0]), std::vector<std::vector<uint8_t>>{bytesOf(a)});
  EXPECT_EQ(recordsOf(setPath() + "/data/trace/" + names[1]), std::vector<std::vector<uint8_t>>{bytesOf(b)});
  EXPECT_EQ(blocksIn(setPath() + "/rdb/rdb.sqlite").size(), 2u);
}

// Header records are copied: the caller's may go; setting them finishes the open file even
// when they are the same.
TEST_F(SortedSet, HeaderRecordsFinishTheOpenFile) {
  auto set = makeSet();
  auto zone = std::make_unique<MessageArray>(recordOf(StringMessageBase<MSGID_TIMEZONE>(kFirst, "UTC0")));
  set->setHeaderMessages({zone.get()});
  MessageArray a = can(kFirst, 1);
  ASSERT_TRUE(set->writeMessage(a));
  set->setHeaderMessages({zone.get()});
  zone.reset();
  EXPECT_EQ(set->getTraceBlocks().size(), 1u);
  MessageArray b = can(kFirst + 1'000'000, 1);
  ASSERT_TRUE(set->writeMessage(b));
  set->finish(false);
  ASSERT_TRUE(set->close());
  for (const std::string& name : traceFiles(setPath())) {
    const std::vector<std::string> lines = readWithPython(dir_, setPath() + "/data/trace/" + name);
    ASSERT_TRUE(readerAccepts(lines)) << name;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find(" 008a ") != std::string::npos; }), 1)
        << name;
  }
}

// A zip set: files go into the part until it reaches its maximum size, then the set goes on
// in the next part; every part is a sound zip whose database lists the files it holds, and
// every file passes the independent reader. (Free space is asked of the folder that holds
// the zip, so writing works at all.)
TEST_F(SortedSet, ZipSetSplitsIntoSoundParts) {
  auto set = std::make_unique<OfflineDataSorted>(nullptr, OfflineDataType::SORTED_ZIP, ReferenceDb::kFormatVersion,
                                                 "00000", 1, 1);
  ASSERT_TRUE(set->create(setPath() + ".zip", dir_.file("tmp"), false));
  // Text that barely compresses, so that the parts fill.
  uint32_t seed = 12345;
  auto text = [&seed]() {
    std::string t(900, ' ');
    for (char& c : t) {
      seed = seed * 1103515245u + 12345u;
      c = static_cast<char>(33 + (seed >> 16) % 90);
    }
    return t;
  };
  for (uint64_t i = 0; i < 3000; ++i) {
    MessageArray r = recordOf(SystemMessage(SYSMSG_INFO, text(), kFirst + i * 1000));
    ASSERT_TRUE(set->writeMessage(r)) << i;
  }
  set->finish(false);
  ASSERT_TRUE(set->close());
  const std::vector<std::string> parts = set->getParts();
  ASSERT_GE(parts.size(), 2u);
  EXPECT_EQ(parts[0], setPath() + "_#1.zip");

  size_t files = 0;
  for (size_t p = 0; p < parts.size(); ++p) {
    ASSERT_EQ(testsupport::runCommand("unzip -tq '" + parts[p] + "' > /dev/null"), 0) << parts[p];
    const fs::path out = dir_.path() / ("part" + std::to_string(p));
    ASSERT_TRUE(CommonFunc::unzipAll(parts[p], out.string()));
    const std::vector<std::string> names = traceFiles(out);
    const RdbTraceBlockTbl rows = blocksIn((out / "rdb/rdb.sqlite").string());
    ASSERT_EQ(rows.size(), names.size()) << parts[p];
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(rows[i].FileName, names[i]);
      EXPECT_TRUE(readerAccepts(readWithPython(dir_, (out / "data/trace" / names[i]).string()))) << names[i];
    }
    files += names.size();
  }
  EXPECT_GE(files, 3u);
  EXPECT_EQ(set->getNextBlockNumber(), files + 1) << "numbers go on across parts";
}

// A resumed folder set goes on with the events and ids of what it holds: new rows take ids
// after the highest one there, new files the next block number, and the database lists the
// old and the new.
TEST_F(SortedSet, ResumedSetContinuesEventsAndIds) {
  {
    auto set = makeSet();
    MessageArray a = can(kFirst, 1);
    MessageArray marker = event(EVENT_MARKER, kFirst + 10);
    ASSERT_TRUE(set->writeMessage(a));
    ASSERT_TRUE(set->writeMessage(marker));
    set->finish(true);
    ASSERT_TRUE(set->close());
  }
  std::string error;
  std::unique_ptr<DownloadResumeInfo> resume =
      DownloadResumeInfo::fromSet(setPath(), true, dir_.file("tmp"), nullptr, error);
  ASSERT_NE(resume, nullptr) << error;
  OfflineDataSorted set(nullptr, OfflineDataType::SORTED_FOLDER, ReferenceDb::kFormatVersion, "01234", 100, 100);
  ASSERT_TRUE(set.initFromOfflineDataset(resume.get(), dir_.file("tmp")));
  EXPECT_EQ(set.getLastEntryId(), 2u);
  EXPECT_EQ(set.getEvents().size(), 1u);
  MessageArray b = can(kFirst + 3'600'000'000ull, 2);
  MessageArray shutdown = event(EVENT_SHUTDOWN, kFirst + 3'600'000'100ull);
  ASSERT_TRUE(set.writeMessage(b));
  ASSERT_TRUE(set.writeMessage(shutdown));
  set.finish(false);
  ASSERT_TRUE(set.close());

  const std::string rdb = setPath() + "/rdb/rdb.sqlite";
  EXPECT_EQ(sqlite(dir_, rdb, "SELECT DataBaseEntryId, BlockNumber FROM TraceBlockTbl ORDER BY DataBaseEntryId;"),
            (std::vector<std::string>{"2|1", "3|2"}));
  EXPECT_EQ(sqlite(dir_, rdb, "SELECT DataBaseEntryId, Type FROM EventTbl ORDER BY DataBaseEntryId;"),
            (std::vector<std::string>{"1|MARKER", "4|SHUTDOWN"}));
  EXPECT_EQ(traceFiles(setPath()).size(), 2u);
}

// A resumed zip set whose last part holds no trace file of its own goes on with the numbers of
// the whole set: the next file takes the block number after the last one of the earlier parts
// (a name of its own), and the new rows ids after theirs.
TEST_F(SortedSet, ResumedZipSetNumbersOnFromTheWholeSet) {
  {
    auto set = std::make_unique<OfflineDataSorted>(nullptr, OfflineDataType::SORTED_ZIP, ReferenceDb::kFormatVersion,
                                                   "00000", 1, 1);
    ASSERT_TRUE(set->create(setPath() + ".zip", dir_.file("tmp"), false));
    // Text that barely compresses: the first file fills the first part, which is split off
    // with it; the next part gets no file before the download breaks off.
    uint32_t seed = 777;
    for (uint64_t i = 0; set->getParts().empty(); ++i) {
      std::string text(900, ' ');
      for (char& c : text) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(33 + (seed >> 16) % 90);
      }
      MessageArray r = recordOf(SystemMessage(SYSMSG_INFO, text, kFirst + i * 1000));
      ASSERT_TRUE(set->writeMessage(r)) << i;
      ASSERT_LT(i, 10000u);
    }
    set->finish(true);
    ASSERT_TRUE(set->close());
    ASSERT_EQ(set->getParts(), (std::vector<std::string>{setPath() + "_#1.zip", setPath() + "_#2.zip"}));
  }
  const fs::path first = dir_.path() / "first";
  ASSERT_TRUE(CommonFunc::unzipAll(setPath() + "_#1.zip", first.string()));
  const RdbTraceBlockTbl earlier = blocksIn((first / "rdb/rdb.sqlite").string());
  ASSERT_FALSE(earlier.empty());
  uint64_t highestBlock = 0;
  uint64_t highestId = 0;
  for (const RdbTraceBlock& row : earlier) {
    highestBlock = std::max(highestBlock, row.BlockNumber);
    highestId = std::max(highestId, row.DataBaseEntryId);
  }

  std::string error;
  std::unique_ptr<DownloadResumeInfo> resume =
      DownloadResumeInfo::fromSet(setPath() + "_#2.zip", true, dir_.file("tmp"), nullptr, error);
  ASSERT_NE(resume, nullptr) << error;
  OfflineDataSorted set(nullptr, OfflineDataType::SORTED_ZIP, ReferenceDb::kFormatVersion, "00000", 1, 1);
  ASSERT_TRUE(set.initFromOfflineDataset(resume.get(), dir_.file("tmp")));
  EXPECT_EQ(set.getNextBlockNumber(), highestBlock + 1);
  EXPECT_EQ(set.getLastEntryId(), highestId);
  MessageArray more = can(kFirst + 3'600'000'000ull, 2);
  ASSERT_TRUE(set.writeMessage(more));
  set.finish(false);
  ASSERT_TRUE(set.close());

  const fs::path last = dir_.path() / "last";
  ASSERT_TRUE(CommonFunc::unzipAll(setPath() + "_#3.zip", last.string()));
  const RdbTraceBlockTbl rows = blocksIn((last / "rdb/rdb.sqlite").string());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].BlockNumber, highestBlock + 1);
  EXPECT_GT(rows[0].DataBaseEntryId, highestId);
  for (const RdbTraceBlock& row : earlier) EXPECT_NE(rows[0].FileName, row.FileName);
  char block[32];
  std::snprintf(block, sizeof block, "_Block%05llu_", static_cast<unsigned long long>(highestBlock + 1));
  EXPECT_NE(rows[0].FileName.find(block), std::string::npos) << rows[0].FileName;
}

// On a disk that fills up the set stops with "not enough disk space" (57) before it writes a
// file, asked of the folder it writes to; the file waits in memory and goes out once there is
// room again, so every record ends up in the set.
bool sortedSetOnFullDisk(const std::string& folder) {
  const fs::path filler = fs::path(folder) / "filler";
  {
    // Leaves about 13.5 MiB of the 20 MiB disk: two files of 1 MiB fit, the third does not.
    const std::string block(1024 * 1024, 'x');
    std::FILE* f = std::fopen(filler.c_str(), "wb");
    if (f == nullptr) return false;
    for (int i = 0; i < 6; ++i) std::fwrite(block.data(), 1, block.size(), f);
    std::fwrite(block.data(), 1, block.size() / 2, f);
    std::fclose(f);
  }
  OfflineDataSorted set(nullptr, OfflineDataType::SORTED_FOLDER, ReferenceDb::kFormatVersion, "00000", 100, 1);
  if (!set.create(folder + "/set", folder, false)) return false;
  uint64_t written = 0;
  bool refused = false;
  for (uint64_t n = 0; n < 200000 && !refused; ++n) {
    MessageArray r = can(kFirst + n * 10, static_cast<uint8_t>(n % 4), static_cast<uint8_t>(n));
    if (set.writeMessage(r)) {
      ++written;
    } else {
      refused = true;
      ++written;  // the record is in the file that waits
    }
  }
  std::string path;
  if (!refused || set.getLastError(path) != 57 || path != folder + "/set.tmp/" || !set.hasUnstoredFile()) return false;
  fs::remove(filler);
  MessageArray last = can(kFirst + 10'000'000, 1);
  if (!set.writeMessage(last)) return false;
  ++written;
  set.finish(false);
  if (!set.close()) return false;
  uint64_t read = 0;
  for (const std::string& name : traceFiles(folder + "/set")) read += recordsOf(folder + "/set/data/trace/" + name).size();
  return read == written && set.getTraceBlocks().size() >= 3;
}

TEST_F(SortedSet, FullDiskStopsBeforeAFileAndLosesNothing) {
  const auto outcome = testsupport::runOnSmallDisk(testsupport::SmallDiskKind::Tmpfs, 20 * 1024 * 1024, dir_.str(),
                                                   &sortedSetOnFullDisk);
  if (outcome.result == testsupport::SmallDiskResult::Unavailable) GTEST_SKIP() << outcome.detail;
  EXPECT_EQ(outcome.result, testsupport::SmallDiskResult::Passed) << outcome.detail;
}

// The set's database is written under its temporary name with no journal file and no sync
// while it fills: the file is synced once, when complete, and (in a folder set) its folder
// once it has its name; before it, the trace file it lists and that file's folder. It holds what a database the set adds its rows to, with a journal,
// holds: the same dump by the sqlite3 program, the cluster's members included.
TEST_F(SortedSet, NewDatabaseIsSyncedOnceWithoutJournalAndHoldsTheSameRows) {
  struct Case {
    const char* name;
    OfflineDataType type;
    bool cluster;
  };
  const Case cases[] = {{"folder", OfflineDataType::SORTED_FOLDER, false},
                        {"zip", OfflineDataType::SORTED_ZIP, false},
                        {"cluster folder", OfflineDataType::SORTED_FOLDER, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dumps[2];
    for (int way = 0; way < 2; ++way) {
      const bool journaled = way == 0;
      TempDir dir;
      fs::create_directories(dir.path() / "tmp");
      OfflineDataSorted set(nullptr, c.type, ReferenceDb::kFormatVersion, "01234", 100, 100);
      const std::string path = dir.file(c.type.isZip() ? "set.zip" : "set");
      ASSERT_TRUE(set.create(path, dir.file("tmp"), false));
      set.setLoggerTZ("UTC0");
      if (c.cluster) {
        QLXTbl members;
        for (int32_t board : {1, 2}) {
          QLXTblEntry member;
          member.Mainboardnumber = board;
          member.setCameraOffset(board * 2);
          members.push_back(member);
        }
        set.setClusterTable(members);
      }
      MessageArray records[] = {can(kFirst, 1), event(EVENT_MARKER, kFirst + 10, "it's"), can(kFirst + 20, 2),
                                event(EVENT_SHUTDOWN, kFirst + 30), can(kFirst + 60'000'000, 3, 9)};
      for (MessageArray& r : records) ASSERT_TRUE(set.writeMessage(r));
      // The file written with a journal: its tables are there before the rows go in.
      const std::string rdbFile = set.getRdbFile();
      if (journaled) {
        std::unique_ptr<ReferenceDb> db =
            c.cluster ? std::make_unique<QLXReferenceDb>() : std::make_unique<ReferenceDb>(0);
        ASSERT_EQ(db->createDb(rdbFile, ReferenceDb::kFormatVersion, true), 0);
      }
      syncnotes::Listener listener;
      set.finish(false);
      const std::vector<std::string> synced = listener.stop();
      // A zip set's part is synced whole before it takes its final name.
      const std::string part = fs::weakly_canonical(set.getCurrentPath()).string();
      syncnotes::Listener closing;
      ASSERT_TRUE(set.close());
      const std::vector<std::string> closeSyncs = closing.stop();
      if (c.type.isZip()) { EXPECT_NE(std::find(closeSyncs.begin(), closeSyncs.end(), part), closeSyncs.end()) << part; }
      // In a folder set the file finished here is synced, and then its folder, before the
      // database that lists it.
      std::vector<std::string> fileSyncs;
      if (!c.type.isZip()) {
        const fs::path traceFolder = fs::weakly_canonical(dir.path() / "set.tmp" / "data" / "trace");
        ASSERT_GE(synced.size(), 2u);
        EXPECT_EQ(fs::path(synced[0]).parent_path(), traceFolder) << synced[0];
        EXPECT_EQ(fs::path(synced[0]).filename().string().rfind(".krnx", 0), 0u) << synced[0];
        EXPECT_EQ(synced[1], traceFolder.string());
        fileSyncs.assign(synced.begin(), synced.begin() + 2);
      }
      if (!journaled) {
        std::vector<std::string> expected = fileSyncs;
        expected.push_back(fs::weakly_canonical(rdbFile).string());
        if (!c.type.isZip()) expected.push_back(fs::weakly_canonical(dir.path() / "set.tmp" / "rdb").string());
        EXPECT_EQ(synced, expected);
      }
      std::string rdb = path + "/rdb/rdb.sqlite";
      if (c.type.isZip()) {
        ASSERT_EQ(set.getParts().size(), 1u);
        ASSERT_TRUE(CommonFunc::unzipAll(set.getParts()[0], dir.file("unpacked")));
        rdb = dir.file("unpacked/rdb/rdb.sqlite");
      }
      const std::vector<std::string> lines = sqlite(dir, rdb, ".dump");
      for (const std::string& line : lines) dumps[way] += line + "\n";
      EXPECT_EQ(sqlite(dir, rdb, "SELECT count(*) FROM TraceBlockTbl; SELECT count(*) FROM EventTbl;"),
                (std::vector<std::string>{"2", "2"}));
      if (c.cluster) { EXPECT_EQ(sqlite(dir, rdb, "SELECT count(*) FROM QLXTbl;"), std::vector<std::string>{"2"}); }
    }
    EXPECT_EQ(dumps[1], dumps[0]);
  }
}

// ---- blocks stored as they are

class UnsortableBlocks : public SortedSet {
 protected:
  RdbTraceBlock cameraBlock(const std::string& module, const std::string& name) {
    RdbTraceBlock block;
    block.LoggerModuleName = module;
    block.FilePath = std::string("camera/");
    block.FileName = name;
    block.DataFileSize = 5;
    return block;
  }
};

// Local blocks: a plain file and an entry of a zipped image are stored under their names; a
// member's camera number moves by its first camera number, a mapped camera takes the client's
// number; the row is listed with the next id.
TEST_F(UnsortableBlocks, LocalBlocksAreStoredUnderTheirNames) {
  auto set = makeSet();
  QLXTbl members;
  QLXTblEntry member;
  member.Mainboardnumber = 2;
  member.setCameraOffset(3);
  members.push_back(member);
  set->setClusterTable(members);

  testsupport::writeFile(dir_.path() / "image/camera/v_Cam1.avi", "plain");
  const ChannelMapping none;
  ASSERT_TRUE(set->addUnsortableLocalBlock(dir_.file("image/camera/v_Cam1.avi"), cameraBlock("camera|2", "v_Cam1.avi"), none));
  testsupport::writeFile(dir_.path() / "zipsrc/data/camera/w_Cam2.avi", "zipped");
  ASSERT_TRUE(CommonFunc::zipFile(dir_.file("zipsrc/data/camera/w_Cam2.avi"), dir_.file("image.zip")));
  ChannelMapping mapping;
  mapping.addMapping(BUSID_CAMERA, 2, 5);
  ASSERT_TRUE(set->addUnsortableLocalBlock(dir_.file("image.zip") + "/w_Cam2.avi", cameraBlock("camera", "w_Cam2.avi"),
                                           mapping));

  EXPECT_EQ(testsupport::readFile(openFolder() / "data/camera/v_Cam3.avi"), "plain");
  EXPECT_EQ(testsupport::readFile(openFolder() / "data/camera/w_Cam5.avi"), "zipped");
  ASSERT_EQ(set->getTraceBlocks().size(), 2u);
  EXPECT_EQ(set->getTraceBlocks()[0].FileName, "v_Cam3.avi");
  EXPECT_EQ(set->getTraceBlocks()[0].DataBaseEntryId, 1u);
  EXPECT_EQ(set->getTraceBlocks()[1].DataBaseEntryId, 2u);

  // A cluster set's database holds the member table beside the rows; its files name every
  // member's configuration backup.
  set->addConfigBackupFile("cfgB.zip");
  set->addConfigBackupFile("cfgA.zip");
  MessageArray a = can(kFirst, 1);
  ASSERT_TRUE(set->writeMessage(a));
  set->finish(false);
  ASSERT_TRUE(set->close());
  const std::string rdb = setPath() + "/rdb/rdb.sqlite";
  EXPECT_EQ(sqlite(dir_, rdb, "SELECT Mainboardnumber, CameraOffset FROM QLXTbl;"), std::vector<std::string>{"2|3"});
  EXPECT_EQ(sqlite(dir_, rdb, "SELECT FileName, CfgBackupFile FROM TraceBlockTbl ORDER BY DataBaseEntryId;"),
            (std::vector<std::string>{"v_Cam3.avi|n/a", "w_Cam5.avi|n/a",
                                      "krnx01234_Block00001_20231114_221320_20231114_221320_[+0+0].xqdt|cfgA.zip;cfgB.zip"}));
}

// The members of a cluster number their audio and filter blocks each on its own: two members'
// blocks of one folder and name both stay, each in its member's folder, where its row says;
// a single logger's set keeps the logger's folder.
TEST_F(UnsortableBlocks, ClusterMembersWholeBlocksOfOneNameBothStay) {
  auto block = [](const std::string& module) {
    RdbTraceBlock b;
    b.LoggerModuleName = module;
    b.AudioData = std::string("1");
    b.FilePath = std::string("audio/");
    b.FileName = "audio0_Block00001.wav";
    b.DataFileSize = 4;
    return b;
  };
  testsupport::writeFile(dir_.path() / "m101.wav", "m101");
  testsupport::writeFile(dir_.path() / "m102.wav", "m102");
  const ChannelMapping none;
  {
    auto set = makeSet();
    QLXTbl members(2);
    members[0].Mainboardnumber = 101;
    members[1].Mainboardnumber = 102;
    set->setClusterTable(members);
    ASSERT_TRUE(set->addUnsortableLocalBlock(dir_.file("m101.wav"), block("audio|101"), none));
    ASSERT_TRUE(set->addUnsortableLocalBlock(dir_.file("m102.wav"), block("audio|102"), none));
    EXPECT_EQ(testsupport::readFile(openFolder() / "data/101/audio/audio0_Block00001.wav"), "m101");
    EXPECT_EQ(testsupport::readFile(openFolder() / "data/102/audio/audio0_Block00001.wav"), "m102");
    set->finish(false);
    ASSERT_TRUE(set->close());
    EXPECT_EQ(sqlite(dir_, setPath() + "/rdb/rdb.sqlite", "SELECT FilePath || FileName FROM TraceBlockTbl ORDER BY DataBaseEntryId;"),
              (std::vector<std::string>{"101/audio/audio0_Block00001.wav", "102/audio/audio0_Block00001.wav"}));
  }
  fs::remove_all(setPath());
  auto single = makeSet();
  ASSERT_TRUE(single->addUnsortableLocalBlock(dir_.file("m101.wav"), block("audio"), none));
  EXPECT_EQ(testsupport::readFile(openFolder() / "data/audio/audio0_Block00001.wav"), "m101");
}

// A source's meta-info records (its own trailer) are not copied amid the set's records: the
// file's trailer offset names its first meta-info record, which is the set's own trailer, and
// a reader that takes everything from there on as the trailer finds the set's meta info alone.
TEST_F(SortedSet, MetaInfoOfTheSourcesStaysOutOfTheFile) {
  auto set = makeSet();
  TraceFileMetaInfo sourceInfo;
  sourceInfo.setStartTime(kFirst - 5'000'000);
  sourceInfo.setEndTime(kFirst + 5'000'000);
  sourceInfo.addCfgBackup("source.zip");
  MessageArray a = can(kFirst, 1);
  MessageArray b = can(kFirst + 20, 2);
  ASSERT_TRUE(set->writeMessage(a));
  for (TraceFileMetaInfoMessage& item : sourceInfo.toMessages()) {
    item.setTimeStamp(kFirst + 10);
    MessageArray record = recordOf(item);
    ASSERT_TRUE(set->writeMessage(record));
  }
  ASSERT_TRUE(set->writeMessage(b));
  set->finish(false);
  ASSERT_TRUE(set->close());
  const std::vector<std::string> names = traceFiles(setPath());
  ASSERT_EQ(names.size(), 1u);
  const std::string file = (fs::path(setPath()) / "data" / "trace" / names[0]).string();
  EXPECT_EQ(recordsOf(file), (std::vector<std::vector<uint8_t>>{bytesOf(a), bytesOf(b)}));
  const std::vector<std::string> lines = readWithPython(dir_, file);
  EXPECT_TRUE(readerAccepts(lines)) << lines.back();
  for (const std::string& line : lines) EXPECT_EQ(line.find("source.zip"), std::string::npos) << line;
}

// A set that is not open takes nothing.
TEST_F(SortedSet, SetThatIsNotOpenTakesNoRecord) {
  OfflineDataSorted set(nullptr, OfflineDataType::SORTED_FOLDER, ReferenceDb::kFormatVersion, "00000", 100, 100);
  MessageArray a = can(kFirst, 1);
  EXPECT_FALSE(set.writeMessage(a));
  EXPECT_EQ(a.getTimeStamp(), kFirst);
  std::string path;
  EXPECT_EQ(set.getLastError(path), 0u);
}

// A source that cannot be read is an error and is not listed (it used to be stored empty);
// names from the logger's database that would leave the set are refused.
TEST_F(UnsortableBlocks, UnreadableAndHostileBlocksAreRefused) {
  auto set = makeSet();
  const ChannelMapping none;
  std::string path;
  EXPECT_FALSE(set->addUnsortableLocalBlock(dir_.file("missing.avi"), cameraBlock("camera", "missing.avi"), none));
  EXPECT_EQ(set->getLastError(path), 22u);
  EXPECT_EQ(path, dir_.file("missing.avi"));
  testsupport::writeFile(dir_.path() / "image.zip", "not a zip");
  EXPECT_FALSE(set->addUnsortableLocalBlock(dir_.file("image.zip") + "/x.avi", cameraBlock("camera", "x.avi"), none));
  EXPECT_EQ(set->getLastError(path), 22u);

  testsupport::writeFile(dir_.path() / "ok.avi", "bytes");
  struct Hostile {
    const char* filePath;
    const char* fileName;
  };
  const Hostile hostile[] = {{"../../", "escape.avi"}, {"/tmp/", "abs.avi"}, {"camera/", "../up.avi"},
                             {"camera/", "sub/name.avi"}, {"camera/", ""}};
  for (const Hostile& h : hostile) {
    RdbTraceBlock block = cameraBlock("camera", h.fileName);
    block.FilePath = std::string(h.filePath);
    EXPECT_FALSE(set->addUnsortableLocalBlock(dir_.file("ok.avi"), block, none)) << h.filePath << h.fileName;
    EXPECT_EQ(set->getLastError(path), 23u) << h.filePath << h.fileName;
  }
  EXPECT_TRUE(set->getTraceBlocks().empty());
  EXPECT_EQ(set->getLastEntryId(), 0u);
  EXPECT_FALSE(fs::exists(dir_.path() / "escape.avi"));
  EXPECT_FALSE(fs::exists(dir_.path() / "up.avi"));
}

// A block of an offline image names its file through the image's database: the file is read
// only inside the image and never through a link, and stored only inside the set; such a
// block is refused and not listed, and nothing outside is read into the set or written.
TEST_F(UnsortableBlocks, FilesReachedThroughALinkAreRefused) {
  struct Case {
    const char* name;
    const char* link;       // below the case's folder, leading to its outside folder
    bool toFile;            // the link names the file outside, else the outside folder
    const char* localPath;  // below the case's folder
    uint32_t error;
  };
  const Case cases[] = {
      {"a linked folder", "image/data/camera", false, "image/data/camera/v_Cam1.avi", 22},
      {"a linked data folder", "image/data", false, "image/data/camera/v_Cam1.avi", 22},
      {"a linked file", "image/data/camera/v_Cam1.avi", true, "image/data/camera/v_Cam1.avi", 22},
      {"a path beside the data folder", "", false, "outside/v_Cam1.avi", 22},
      {"a linked folder of the set", "set.tmp/data/camera", false, "image/data/camera/v_Cam1.avi", 23},
  };
  const ChannelMapping none;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const fs::path root = dir_.path() / ("case" + std::to_string(i));
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    OfflineDataSorted set(nullptr, OfflineDataType::SORTED_FOLDER, ReferenceDb::kFormatVersion, "01234", 100, 100);
    ASSERT_TRUE(set.create((root / "set").string(), dir_.file("tmp"), false));
    if (*c.link != '\0') {
      const fs::path link = root / c.link;
      fs::create_directories(link.parent_path());
      if (c.toFile) {
        fs::create_symlink(outside / "v_Cam1.avi", link);
      } else {
        fs::create_directory_symlink(outside, link);
      }
    }
    // Written through the link where it leads inside the image.
    testsupport::writeFile(root / c.localPath, "video");
    const std::set<std::string> before = testsupport::treeOf(outside);
    RdbTraceBlock block = cameraBlock("camera", "v_Cam1.avi");
    block.setDataRootPath((root / "image" / "data").string() + "/");
    testsupport::LogCapture log;
    EXPECT_FALSE(set.addUnsortableLocalBlock((root / c.localPath).string(), block, none));
    std::string path;
    EXPECT_EQ(set.getLastError(path), c.error);
    EXPECT_TRUE(log.contains("Refused block file "));
    EXPECT_TRUE(set.getTraceBlocks().empty());
    EXPECT_EQ(testsupport::treeOf(outside), before) << "nothing written outside";
    if (c.error == 22) {
      EXPECT_FALSE(fs::exists(root / "set.tmp/data/camera")) << "nothing read into the set";
    }
  }
}

// The path of a block of an offline image continues its data root, in a folder or in a zip;
// the file is stored as that of any other block.
TEST_F(UnsortableBlocks, ImageBlocksAreReadBelowTheirDataRoot) {
  auto set = makeSet();
  testsupport::writeFile(dir_.path() / "image/data/camera/v_Cam1.avi", "plain");
  ASSERT_EQ(testsupport::runPython(dir_, "-c \"import zipfile; z = zipfile.ZipFile('" + dir_.file("image.zip") +
                                             "', 'w'); z.writestr('data/camera/w_Cam2.avi', 'zipped'); z.close()\""),
            0);
  const ChannelMapping none;
  RdbTraceBlock plain = cameraBlock("camera", "v_Cam1.avi");
  plain.setDataRootPath(dir_.file("image/data") + "/");
  ASSERT_TRUE(set->addUnsortableLocalBlock(dir_.file("image/data/camera/v_Cam1.avi"), plain, none));
  RdbTraceBlock zipped = cameraBlock("camera", "w_Cam2.avi");
  zipped.setDataRootPath(dir_.file("image.zip") + "/data/");
  ASSERT_TRUE(set->addUnsortableLocalBlock(dir_.file("image.zip") + "/data/camera/w_Cam2.avi", zipped, none));
  EXPECT_EQ(testsupport::readFile(openFolder() / "data/camera/v_Cam1.avi"), "plain");
  EXPECT_EQ(testsupport::readFile(openFolder() / "data/camera/w_Cam2.avi"), "zipped");
  EXPECT_EQ(set->getTraceBlocks().size(), 2u);
}

}  // namespace
}  // namespace OfflineDataSortedTest
