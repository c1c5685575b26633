#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SequencerTestSupport.h"
#include "common/ChannelMapping.h"
#include "common/ChannelStartOffsets.h"
#include "common/CommonFunc.h"
#include "messages/core/MemoryCache.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageIds.h"
#include "rdb/RdbTraceBlock.h"
#include "tracefiles/OfflineDataSorted.h"
#include "tracefiles/QdtFileCache.h"
#include "tracefiles/TraceFileFormat.h"
#include "tracefiles/TraceSequencer2.h"

// A sorted set written from the sequencer as the client's sorted download does it, and the
// records of the files it wrote, read back by our own reader.
namespace seqtest {

// Each record of a written file as our own reader gives it back, absolute, between its leading
// records and its trailer (the set's own); false when the file cannot be read.
template <typename Visit>
bool forEachSortedRecord(const std::string& path, Visit visit) {
  MemoryCache cache;
  if (!CommonFunc::readFileToByteBuffer(path, cache)) return false;
  QdtFileCache reader(cache);
  const ChannelStartOffsets offsets;
  const ChannelMapping mapping;
  if (!reader.checkHeader()) return false;
  reader.setPosition(reader.getHeaderSize(), true);
  reader.setProcessedBytes(reader.getHeaderSize());
  if (!reader.readHeaderRecords(offsets, mapping)) return false;
  while (!reader.isAtEnd()) {
    std::unique_ptr<MessageArray> record = reader.nextMessage(offsets, mapping);
    if (!record) break;
    if (record->getMessageId() == MSGID_METAINFO || record->getMessageId() == MSGID_ENDOFFILE) continue;
    visit(*record);
  }
  return true;
}

// The records of a written file as the independent reader's merge lines.
inline std::vector<std::string> sortedFileLines(const std::string& path) {
  std::vector<std::string> out;
  forEachSortedRecord(path, [&](const MessageArray& record) { out.push_back(recordLine(record)); });
  return out;
}

// The records of a sorted folder set, file after file in the order of its database (listed by
// sqlite3, written into `dir`), each file's records as its lines.
inline std::vector<std::string> recordsOfSortedSet(const testsupport::TempDir& dir, const std::string& set) {
  const std::string listing = dir.file("rows.txt");
  EXPECT_EQ(testsupport::runCommand("sqlite3 '" + set + "/rdb/rdb.sqlite' \"SELECT FileName FROM TraceBlockTbl "
                                    "WHERE FilePath = 'trace/' ORDER BY BlockNumber;\" > '" + listing + "'"),
            0);
  std::vector<std::string> lines;
  std::istringstream in(testsupport::readFile(listing));
  for (std::string name; std::getline(in, name);) {
    if (name.empty()) continue;
    for (std::string& line : sortedFileLines(set + "/data/trace/" + name)) lines.push_back(std::move(line));
  }
  return lines;
}

// Every record the sequencer hands out written into the open set, the header records, version
// and time zone taken over at the start and at every header change. The set is left open.
inline void writeSequencerOutput(TraceSequencer2& sequencer, OfflineDataSorted& set) {
  set.startMerge(sequencer);
  bool first = true;
  while (!sequencer.isEmpty()) {
    bool changed = false;
    std::unique_ptr<MessageArray> record = sequencer.getNextMessage(changed);
    if (!record) continue;
    if (changed || first) {
      set.setHeaderMessages(sequencer.getCurrentHeader());
      set.setLoggerTZ(sequencer.getCurrentTimeZone());
      first = false;
    }
    ASSERT_TRUE(set.writeMessage(*record));
  }
}

// A block that the download stores as it is once the merged records have passed its end time.
struct WaitingBlock {
  std::string path;
  RdbTraceBlock row;
};

// A sorted download as the client runs it: the header records, version and time zone taken over
// at the start and at every header change, each waiting block stored as soon as a record comes
// after its end time, then the record written. With inPlace the records that need nothing but
// copying go through writeMergedRecords, each other one through getNextRecord and writeMessage
// as all of them do without. Returns the records written in place. The set is left open.
inline uint64_t runSortedDownload(TraceSequencer2& sequencer, OfflineDataSorted& set,
                                  const std::vector<WaitingBlock>& waiting, bool inPlace) {
  set.startMerge(sequencer);
  const ChannelMapping noMapping;
  size_t next = 0;
  uint64_t inPlaceCount = 0;
  bool first = true;
  while (!sequencer.isEmpty()) {
    if (inPlace) {
      uint64_t taken = 0;
      const uint64_t until = next < waiting.size() ? waiting[next].row.DataEndTimeUTC : UINT64_MAX;
      EXPECT_TRUE(set.writeMergedRecords(sequencer, until, taken));
      inPlaceCount += taken;
      if (sequencer.isEmpty()) break;
    }
    bool changed = false;
    MessageArray* record = sequencer.getNextRecord(changed);
    if (record == nullptr) continue;
    if (changed || first) {
      set.setHeaderMessages(sequencer.getCurrentHeader());
      set.setLoggerTZ(sequencer.getCurrentTimeZone());
      first = false;
    }
    for (; next < waiting.size() && waiting[next].row.DataEndTimeUTC < record->getTimeStamp(); ++next) {
      EXPECT_TRUE(set.addUnsortableLocalBlock(waiting[next].path, waiting[next].row, noMapping));
    }
    EXPECT_TRUE(set.writeMessage(*record));
  }
  for (; next < waiting.size(); ++next) {
    EXPECT_TRUE(set.addUnsortableLocalBlock(waiting[next].path, waiting[next].row, noMapping));
  }
  return inPlaceCount;
}

// The independent reader's merge lines without the sources' end records and meta info, which a
// sorted set writes on its own.
inline std::vector<std::string> withoutEndAndMetaInfo(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    if (line.find(" 00ff ") == std::string::npos && line.find(" 0094 ") == std::string::npos) kept.push_back(line);
  }
  return kept;
}

}  // namespace seqtest
