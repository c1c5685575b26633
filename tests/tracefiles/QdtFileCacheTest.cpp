/*
 * Feeds trace file bytes to QdtFileCache from memory and checks the header, the leading records
 * and the data records it returns as MessageArray objects. Most tests go through readAll, which
 * keeps the required order: checkHeader, setPosition, readHeaderRecords, then nextMessage until
 * the end; rewindToData can then start the data records over. The reader makes stored relative
 * times absolute with the file time found among the leading records, and applies the time offset
 * and member index of the trace block as well as the caller's channel offsets and mapping.
 * Expected records come either from the spec or from a reference reader over the whole content in
 * one piece.
 */
#include "tracefiles/QdtFileCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ChannelMapping.h"
#include "common/ChannelStartOffsets.h"
#include "messages/core/BigEndian.h"
#include "messages/containers/ContainerMessage.h"
#include "messages/buslevel/LostExtMessage.h"
#include "messages/core/MemoryCache.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"
#include "rdb/RdbTraceBlock.h"
#include "support/SmallChunkBuffer.h"
#include "support/TempDir.h"
#include "tracefiles/QdtWriteHelper.h"
#include "tracefiles/TraceFileFormat.h"

namespace QdtFileCacheTest {
namespace {

namespace F = TraceFileFormat;
using testsupport::SmallChunkBuffer;
using testsupport::TempDir;
using testsupport::writeTraceFile;

// The specs spell this number out in their JSON text, so both have to change together.
constexpr uint64_t kFileTime = 1700000000000000;

// One record of every kind whose times the reader changes, a record before the file time,
// a container, and the time-zone record among the leading ones. Times are absolute.
std::string richSpec(const std::string& variant, const std::string& version) {
  // Tests address the data records by index: 0 CAN, 1 marker, 2 lost_ext, 3 the CAN record one
  // unit before the file time, 4 the container. Inserting a record here shifts those indexes.
  return R"({"variant": ")" + variant + R"(", "version": ")" + version + R"(",
    "file_time": 1700000000000000,
    "leading": [{"kind": "text", "id": 138, "time": 1700000000000000, "text": "CET"}],
    "records": [
      {"kind": "can", "time": 1700000000123456, "channel": 1, "can_id": 291, "data": "0102"},
      {"kind": "marker", "time": 1700000000200000, "number": 7},
      {"kind": "lost_ext", "time": 1700000000300000, "start": 1700000000250000, "stop": 1700000000290000},
      {"kind": "can", "time": 1699999999999999, "channel": 2, "can_id": 2047},
      {"kind": "container", "time": 1700000000400000, "channels": [1], "records": [
        {"kind": "can", "time": 1700000000400000, "channel": 0, "can_id": 5, "data": "ff"},
        {"kind": "can", "time": 1700000000400010, "channel": 0, "can_id": 6, "data": "ee"}]}],
    "trailer": [{"kind": "meta_span", "time": 1700000000400000, "start": 1, "end": 2}]})";
}

// A failed step leaves the later members at their defaults, so leading is true only if header is,
// and records stay empty unless both are.
struct Read {
  bool header = false;
  bool leading = false;
  std::vector<std::unique_ptr<MessageArray>> records;
};

// The calling order of every user of the reader.
Read readAll(QdtFileCache& reader, const ChannelStartOffsets& offsets = {}, const ChannelMapping& mapping = {}) {
  Read read;
  read.header = reader.checkHeader();
  // Without a valid header the header size used below has no meaning, so nothing more is called.
  if (!read.header) return read;
  reader.setPosition(reader.getHeaderSize(), true);
  // The count starts at the header size because the jump past the header is not a read; that is
  // how it can end at the full file size.
  reader.setProcessedBytes(reader.getHeaderSize());
  read.leading = reader.readHeaderRecords(offsets, mapping);
  if (!read.leading) return read;
  while (!reader.isAtEnd()) {
    std::unique_ptr<MessageArray> record = reader.nextMessage(offsets, mapping);
    // A cut last record gives null although the loop saw no end yet, since the reader finds out
    // only by trying. The break also keeps a reader that fails without setting the end flag from
    // looping forever.
    if (!record) break;
    read.records.push_back(std::move(record));
  }
  return read;
}

MemoryCache cacheOf(const std::string& bytes) {
  MemoryCache cache;
  cache.append(bytes.data(), bytes.size());
  return cache;
}

class QdtFileCacheFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerAllMessageFactories(); }
  TempDir dir_;
  // Readers get a pointer to this block, and as a fixture member it outlives those local to a
  // test. Each test has a new fixture, so offsets set on it do not carry over.
  RdbTraceBlock block_;
};

struct VariantCase {
  const char* variant;
  const char* version;
  // The size depends on the version as well as the variant: xqdt 1.0 has 44 bytes and 1.1 has 48.
  size_t headerSize;
  bool extended;
};

class QdtFileCacheVariants : public QdtFileCacheFixture, public ::testing::WithParamInterface<VariantCase> {};

// Follows one content through all stages: header, leading records, data records, and the times
// nested in payloads and containers.
TEST_P(QdtFileCacheVariants, RecordsComeBackWithAbsoluteTimes) {
  const VariantCase& c = GetParam();
  const std::string content = writeTraceFile(dir_, "t.qdt", richSpec(c.variant, c.version));
  MemoryCache cache = cacheOf(content);
  QdtFileCache reader(cache);
  reader.setTraceBlock(&block_);
  Read read = readAll(reader);
  ASSERT_TRUE(read.header);
  EXPECT_EQ(reader.getHeaderSize(), c.headerSize);
  EXPECT_EQ(reader.isExtended(), c.extended);
  ASSERT_TRUE(read.leading);
  EXPECT_EQ(reader.getFileTime(), kFileTime);
  // The time zone alone is kept here. The file-time record shows up as getFileTime instead.
  ASSERT_EQ(reader.getHeaderRecords().size(), 1u);
  EXPECT_EQ(reader.getHeaderRecords()[0]->getMessageId(), MSGID_TIMEZONE);

  std::vector<std::pair<uint16_t, uint64_t>> expected = {
      {MSGID_CAN_EXT, kFileTime + 123456}, {MSGID_MARKER, kFileTime + 200000}, {MSGID_LOST_EXT, kFileTime + 300000},
      {MSGID_CAN_EXT, kFileTime - 1},      {MSGID_CONTAINER, kFileTime + 400000}};
  // The spec's meta_span trailer comes back for the extended variant alone, ahead of the end
  // record.
  if (c.extended) expected.emplace_back(MSGID_METAINFO, kFileTime + 400000);
  // The end record carries the time of the last data, 400000 after the file time.
  expected.emplace_back(MSGID_ENDOFFILE, kFileTime + 400000);
  std::vector<std::pair<uint16_t, uint64_t>> got;
  for (const auto& r : read.records) got.emplace_back(r->getMessageId(), r->getTimeStamp());
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(reader.isAtEnd());

  // Times inside payloads are made absolute as well.
  const MessageArray& lost = *read.records[2];
  // Decoding the returned bytes again shows that the times were changed in the record itself and
  // not just in what getTimeStamp reports.
  auto lostMessage = createMessage(lost.getData(), lost.getRecordSize());
  const auto* lostExt = dynamic_cast<const LostExtMessage*>(lostMessage.get());
  ASSERT_NE(lostExt, nullptr);
  EXPECT_EQ(lostExt->getStartTime(), kFileTime + 250000);
  EXPECT_EQ(lostExt->getStopTime(), kFileTime + 290000);

  const MessageArray& packed = *read.records[4];
  EXPECT_EQ(packed.getChannelList(), std::vector<uint8_t>{1});
  auto containerMessage = createMessage(packed.getData(), packed.getRecordSize());
  auto* container = dynamic_cast<ContainerMessage*>(containerMessage.get());
  ASSERT_NE(container, nullptr);
  EXPECT_FALSE(container->isCompressed());
  ASSERT_EQ(container->getMessages().size(), 2u);
  // The records inside the container are made absolute too, each from its own stored time: 400000
  // and 400010.
  EXPECT_EQ(container->getMessages()[0]->getTimeStamp(), kFileTime + 400000);
  EXPECT_EQ(container->getMessages()[1]->getTimeStamp(), kFileTime + 400010);

  // Every byte of the file was counted.
  EXPECT_EQ(reader.getProcessedBytes(), content.size());
}

INSTANTIATE_TEST_SUITE_P(Variants, QdtFileCacheVariants,
                         ::testing::Values(VariantCase{"qdt", "3.9.1.0", 36, false},
                                           VariantCase{"xqdt", "1.1.0.0", 48, true},
                                           VariantCase{"xqdt", "1.0.0.0", 44, true}),
                         [](const auto& info) {
                           // The header size is part of the name because two rows share the
                           // variant xqdt, and GoogleTest needs distinct names within a suite.
                           return std::string(info.param.variant) + "_" + std::to_string(info.param.headerSize);
                         });

// Records whose bytes (length words included) straddle chunk borders read as from one chunk.
TEST_F(QdtFileCacheFixture, ChunkBordersAnywhereGiveTheSameRecords) {
  const std::string content = writeTraceFile(dir_, "t.xqdt", richSpec("xqdt", "1.1.0.0"));
  MemoryCache whole = cacheOf(content);
  QdtFileCache reference(whole);
  reference.setTraceBlock(&block_);
  const Read expected = readAll(reference);
  ASSERT_TRUE(expected.leading);
  // A chunk of 1 splits even the two-byte length word; 64 lets short records lie inside one chunk
  // while others cross a border.
  for (size_t chunk : {1, 2, 3, 5, 7, 13, 64}) {
    SCOPED_TRACE("chunk size " + std::to_string(chunk));
    SmallChunkBuffer buffer(chunk);
    // substr shortens the last piece by itself when the content is no multiple of the chunk size.
    for (size_t at = 0; at < content.size(); at += chunk) buffer.add(content.substr(at, chunk));
    QdtFileCache reader(buffer);
    reader.setTraceBlock(&block_);
    const Read read = readAll(reader);
    ASSERT_TRUE(read.leading);
    ASSERT_EQ(read.records.size(), expected.records.size());
    for (size_t i = 0; i < read.records.size(); ++i) {
      EXPECT_EQ(read.records[i]->getRawBytes(), expected.records[i]->getRawBytes()) << "record " << i;
    }
    EXPECT_EQ(reader.getReadOffset(), content.size());
    // The data start lies in a later chunk when the leading records fill the first ones.
    reader.rewindToData();
    auto first = reader.nextMessage(ChannelStartOffsets{}, ChannelMapping{});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getRawBytes(), expected.records[0]->getRawBytes());
  }
}

TEST_F(QdtFileCacheFixture, TimeOffsetAndMemberIndexOfTheTraceBlock) {
  const std::string content = writeTraceFile(dir_, "t.qdt", richSpec("qdt", "3.9.1.0"));
  MemoryCache cache = cacheOf(content);
  // The offset is signed and added to the absolute time, so the first record comes back at
  // kFileTime + 122456.
  block_.setQlxTimeOffset(-1000);
  block_.setMemberIndex(3);
  QdtFileCache reader(cache);
  reader.setTraceBlock(&block_);
  Read read = readAll(reader);
  ASSERT_FALSE(read.records.empty());
  EXPECT_EQ(read.records[0]->getTimeStamp(), kFileTime + 123456 - 1000);
  EXPECT_EQ(read.records[0]->getModuleIndex(), 3u);

  // Without the offset, and with a member id in the start offsets that overrides the index.
  reader.rewindToData();
  // Turns off the block's time offset alone; the file time is still added.
  reader.setUseTimeOffset(false);
  ChannelStartOffsets offsets;
  // A member number in the start offsets wins over the index 3 still set in the block.
  offsets.setMainboardNumber(9);
  auto first = reader.nextMessage(offsets, ChannelMapping{});
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getTimeStamp(), kFileTime + 123456);
  EXPECT_EQ(first->getModuleIndex(), 9u);
}

TEST_F(QdtFileCacheFixture, ChannelsFollowStartOffsetsAndMapping) {
  const std::string content = writeTraceFile(dir_, "t.qdt", richSpec("qdt", "3.9.1.0"));
  MemoryCache cache = cacheOf(content);
  QdtFileCache reader(cache);
  reader.setTraceBlock(&block_);
  ChannelStartOffsets offsets;
  offsets.setCANOffset(4);  // channel n becomes n + 3
  ChannelMapping mapping;
  // The shift comes first and the mapping looks up its result, so the entry is keyed by 4 and not
  // by the recorded channel 1.
  mapping.addMapping(BUSID_CAN, 4, 8);  // recorded 1, shifted to 4, shown as 8
  Read read = readAll(reader, offsets, mapping);
  ASSERT_GE(read.records.size(), 4u);
  EXPECT_EQ(read.records[0]->getChannel(), 8);
  // A channel without an entry keeps its shifted number: 2 + 3 = 5.
  EXPECT_EQ(read.records[3]->getChannel(), 5);  // recorded 2, no mapping entry for 5
}

// One record the caller keeps, refilled with records longer and shorter than the last, and
// offsets changed on the same object between two records: the same bytes, channel list and
// member as a new record each time with those offsets.
TEST_F(QdtFileCacheFixture, AKeptRecordAndOffsetsChangedInPlaceReadAsNewRecords) {
  const std::string content = writeTraceFile(dir_, "t.xqdt", richSpec("xqdt", "1.1.0.0"));
  MemoryCache cache = cacheOf(content);
  block_.setMemberIndex(2);
  QdtFileCache reference(cache);
  reference.setTraceBlock(&block_);
  const Read expected = readAll(reference);
  ASSERT_TRUE(expected.leading);

  // A second reader over the same cache starts at the header again, although the reference reader
  // has already gone through to the end.
  QdtFileCache reader(cache);
  reader.setTraceBlock(&block_);
  // Needed for its scan of the header and leading records, which finds the file time and the place
  // rewindToData returns to.
  const Read leading = readAll(reader);
  ASSERT_TRUE(leading.leading);
  reader.rewindToData();
  // The smallest start content for a record: the length word 12 stands for 14 bytes, and the rest
  // are zero.
  static const uint8_t kStart[F::kRecordHeaderSize] = {0, 12};
  MessageArray kept(kStart, sizeof kStart);
  // Stale channels that the first refill must replace. If they survived, the channel list
  // comparison below would fail.
  kept.setChannelList({3, 4});
  ChannelStartOffsets offsets;
  const ChannelMapping mapping;
  size_t count = 0;
  while (reader.nextMessage(kept, offsets, mapping)) {
    // Checked before indexing, so a reader that returns too many records fails here and does not
    // read past the expected ones.
    ASSERT_LT(count, expected.records.size());
    const MessageArray& want = *expected.records[count];
    EXPECT_EQ(kept.getRawBytes(), want.getRawBytes()) << "record " << count;
    EXPECT_EQ(kept.getChannelList(), want.getChannelList()) << "record " << count;
    EXPECT_EQ(kept.getModuleIndex(), 2u);
    ++count;
  }
  EXPECT_EQ(count, expected.records.size());

  reader.rewindToData();
  ASSERT_TRUE(reader.nextMessage(kept, offsets, mapping));
  EXPECT_EQ(kept.getChannel(), 1);
  // Changes the object the reader has already been given once. A reader that remembered values
  // derived from the offsets by the object's address would go on using the old ones.
  offsets.setCANOffset(4);  // from here on channel n reads as n + 3
  offsets.setMainboardNumber(6);
  // Steps over the marker and the lost_ext record to the CAN record with recorded channel 2, which
  // reads as 2 + 3 = 5.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(reader.nextMessage(kept, offsets, mapping));
  EXPECT_EQ(kept.getMessageId(), MSGID_CAN_EXT);
  EXPECT_EQ(kept.getChannel(), 5);
  EXPECT_EQ(kept.getModuleIndex(), 6u);
  // An offset of 1 is the neutral value: channel n becomes n + 0.
  offsets.setCANOffset(1);
  reader.rewindToData();
  ASSERT_TRUE(reader.nextMessage(kept, offsets, mapping));
  EXPECT_EQ(kept.getChannel(), 1);
}

// Frames of every size from a bare header's to past two 64-byte steps, long and short in
// turn, so that a kept record is refilled with fewer bytes than it held; in one chunk and in
// chunks that end inside records. A kept record reads each as a new record does, with exactly
// the frame's size and bytes.
TEST_F(QdtFileCacheFixture, AKeptRecordTakesFramesOfEverySize) {
  std::string records;
  // Each data byte names its frame in the high digit and its position in the low one: n = 3 gives
  // 30, 31, 32. Bytes left over from another frame or shifted within one therefore show up in the
  // comparison.
  const auto addCan = [&records](size_t n, uint64_t time) {
    std::string data;
    for (size_t i = 0; i < n; ++i) {
      data += "0123456789abcdef"[n % 16];
      data += "0123456789abcdef"[i % 16];
    }
    if (!records.empty()) records += ",";
    records += R"({"kind": "can", "fd": true, "channel": 1, "can_id": )" + std::to_string(n) + R"(, "time": )" +
               std::to_string(1700000000000000 + time) + R"(, "data": ")" + data + R"("})";
  };
  constexpr size_t kLongest = 140;  // data bytes: 22-byte frames up to 162-byte ones
  // Pairs a growing frame with a shrinking one: 0, 140, 1, 139 and so on. The times 10n and 10n +
  // 5 keep the records in ascending order.
  for (size_t n = 0; n <= kLongest; ++n) {
    addCan(n, 10 * n);
    addCan(kLongest - n, 10 * n + 5);
  }
  const std::string content = writeTraceFile(dir_, "t.qdt", R"({"file_time": 1700000000000000, "records": [)" +
                                                                records + "]}");
  MemoryCache whole = cacheOf(content);
  QdtFileCache reference(whole);
  reference.setTraceBlock(&block_);
  const Read expected = readAll(reference);
  ASSERT_TRUE(expected.leading);
  // 141 pairs make 282 frames, and the end record makes 283.
  ASSERT_EQ(expected.records.size(), 2 * (kLongest + 1) + 1);  // and the end record

  // 0 stands for one chunk holding everything. With 257 a frame of at most 162 bytes crosses one
  // border at the most; with 100 the longest ones can touch three chunks.
  for (size_t chunk : {size_t{0}, size_t{100}, size_t{257}}) {
    SCOPED_TRACE("chunk size " + std::to_string(chunk));
    SmallChunkBuffer pieces(chunk == 0 ? content.size() : chunk);
    for (size_t at = 0; at < content.size(); at += chunk == 0 ? content.size() : chunk) {
      pieces.add(content.substr(at, chunk == 0 ? content.size() : chunk));
    }
    QdtFileCache reader(pieces);
    reader.setTraceBlock(&block_);
    ASSERT_TRUE(readAll(reader).leading);
    reader.rewindToData();
    static const uint8_t kStart[F::kRecordHeaderSize] = {0, 12};
    MessageArray kept(kStart, sizeof kStart);
    size_t count = 0;
    while (reader.nextMessage(kept, {}, {})) {
      ASSERT_LT(count, expected.records.size());
      const MessageArray& want = *expected.records[count];
      ASSERT_EQ(kept.getRecordSize(), want.getRecordSize()) << "record " << count;
      EXPECT_EQ(kept.getRawBytes(), want.getRawBytes()) << "record " << count;
      // Leaves out the end record, which does not follow the size formula.
      if (count < 2 * (kLongest + 1)) {
        // Undoes the pairing: record 2 is n = 1, record 3 is n = 140 - 1 = 139.
        const size_t n = count % 2 == 0 ? count / 2 : kLongest - count / 2;
        // 22 bytes come before the data, so the largest frame has 162.
        EXPECT_EQ(kept.getRecordSize(), 22 + n) << "record " << count;
      }
      ++count;
    }
    EXPECT_EQ(count, expected.records.size());
  }

  // The end flag set from outside stops a kept record's reading between two short records,
  // and cleared lets it go on where it stopped.
  QdtFileCache reader(whole);
  reader.setTraceBlock(&block_);
  ASSERT_TRUE(readAll(reader).leading);
  reader.rewindToData();
  static const uint8_t kStart[F::kRecordHeaderSize] = {0, 12};
  MessageArray kept(kStart, sizeof kStart);
  ASSERT_TRUE(reader.nextMessage(kept, {}, {}));
  ASSERT_TRUE(reader.nextMessage(kept, {}, {}));
  reader.setAtEnd(true);
  // The refused call must not consume anything: the next successful one has to deliver index 2,
  // directly after the two records already read.
  EXPECT_FALSE(reader.nextMessage(kept, {}, {}));
  reader.setAtEnd(false);
  ASSERT_TRUE(reader.nextMessage(kept, {}, {}));
  EXPECT_EQ(kept.getRawBytes(), expected.records[2]->getRawBytes());
}

// The leading part here is framed by two system records, and the scan must take in everything up
// to "End of header". If it stopped earlier, the remaining leading records would turn up as data
// and the count of 2 would not hold.
TEST_F(QdtFileCacheFixture, LeadingScanOfASortedDownloadFile) {
  const std::string content = writeTraceFile(dir_, "t.qdt", R"({"file_time": 1700000000000000,
    "leading": [{"kind": "system", "subtype": 0, "time": 1700000000000000, "text": "Client written trace file"},
                {"kind": "text", "id": 129, "time": 1700000000000000, "text": "cfg"},
                {"kind": "system", "subtype": 0, "time": 1700000000000000, "text": "End of header"}],
    "records": [{"kind": "can", "time": 1700000000000005, "channel": 0, "can_id": 1}]})");
  MemoryCache cache = cacheOf(content);
  QdtFileCache reader(cache);
  reader.setTraceBlock(&block_);
  Read read = readAll(reader);
  ASSERT_TRUE(read.leading);
  ASSERT_EQ(read.records.size(), 2u);  // the data record and the end record
  EXPECT_EQ(read.records[0]->getMessageId(), MSGID_CAN_EXT);
  // The data start must lie behind the closing system record, not directly behind the file-time
  // record.
  reader.rewindToData();
  auto again = reader.nextMessage(ChannelStartOffsets{}, ChannelMapping{});
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->getRawBytes(), read.records[0]->getRawBytes());
}

TEST_F(QdtFileCacheFixture, RecordsBeforeTheFileTimeRecordKeepTheirStoredTime) {
  // The time zone comes first and is read while the file time is still 0.
  const std::string content = writeTraceFile(dir_, "t.qdt", R"({"file_time": 1700000000000000,
    "file_time_record": false,
    "leading": [{"kind": "text", "id": 138, "time": 1700000000000010, "text": "CET"},
                {"kind": "raw", "id": 136, "time": 1700000000000000, "payload": "00060A24D9E05000"}],
    "records": [{"kind": "can", "time": 1700000000000005, "channel": 0, "can_id": 1}]})");
  MemoryCache cache = cacheOf(content);
  block_.setQlxTimeOffset(7);
  QdtFileCache reader(cache);
  reader.setTraceBlock(&block_);
  Read read = readAll(reader);
  ASSERT_TRUE(read.leading);
  // The file time comes from the payload of record 136, whose eight bytes are read big-endian. The
  // expected value follows those digits and is not kFileTime.
  EXPECT_EQ(reader.getFileTime(), 0x00060A24D9E05000u);
  ASSERT_EQ(reader.getHeaderRecords().size(), 1u);
  // Stored as 1700000000000010 - 1700000000000000 = 10. The file time still counts as 0 when this
  // record is read, but the block's offset of 7 is added all the same. Finding the file time later
  // does not correct the record afterwards.
  EXPECT_EQ(reader.getHeaderRecords()[0]->getTimeStamp(), 10u + 7u);
}

// Hostile input: cut anywhere, bad magic, no file time, zero and oversized length words.
TEST_F(QdtFileCacheFixture, EveryTruncationGivesAPrefixOfTheRecords) {
  const std::string content = writeTraceFile(dir_, "t.xqdt", richSpec("xqdt", "1.1.0.0"));
  MemoryCache whole = cacheOf(content);
  QdtFileCache reference(whole);
  reference.setTraceBlock(&block_);
  const Read full = readAll(reference);
  // Where each record ends: the file-time and time-zone records, then the data records.
  std::vector<size_t> ends;
  for (size_t at = 48; at + 2 <= content.size();) {
    // The two added bytes are the length word itself, which its value does not count.
    at += readUInt16BE(reinterpret_cast<const uint8_t*>(content.data()) + at) + 2;
    ends.push_back(at);
  }
  // ends[0] is the file-time record and ends[1] the time zone, so data record i ends at ends[i +
  // 2].
  ASSERT_EQ(ends.size(), full.records.size() + 2);
  for (size_t cut = 0; cut < content.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    MemoryCache cache = cacheOf(content.substr(0, cut));
    QdtFileCache reader(cache);
    reader.setTraceBlock(&block_);
    const Read read = readAll(reader);
    // 48 bytes is the full header of xqdt 1.1; one byte less is no header.
    EXPECT_EQ(read.header, cut >= 48);
    if (!read.header) continue;
    // The scan needs the complete file-time record and nothing more. A cut inside the time zone
    // record still succeeds and gives no data records.
    EXPECT_EQ(read.leading, cut >= ends[0]);
    if (!read.leading) continue;
    // Counts the data records that end at or before the cut: a cut at ends[2] gives one, a cut one
    // byte earlier gives none.
    size_t complete = 0;
    while (complete + 2 < ends.size() && ends[complete + 2] <= cut) ++complete;
    ASSERT_EQ(read.records.size(), complete);
    for (size_t i = 0; i < complete; ++i) EXPECT_EQ(read.records[i]->getRawBytes(), full.records[i]->getRawBytes());
    EXPECT_TRUE(reader.isAtEnd());
  }
}

struct HeaderCase {
  const char* name;
  const char* spec;
  // The two results are separate because a good header can be followed by a leading scan that
  // fails.
  bool header;
  bool leading;
};

class QdtFileCacheHeaders : public QdtFileCacheFixture, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(QdtFileCacheHeaders, HeaderAndLeadingScan) {
  const std::string content = writeTraceFile(dir_, "t.qdt", GetParam().spec);
  MemoryCache cache = cacheOf(content);
  QdtFileCache reader(cache);
  reader.setTraceBlock(&block_);
  const Read read = readAll(reader);
  EXPECT_EQ(read.header, GetParam().header);
  EXPECT_EQ(read.leading, GetParam().leading);
}

const HeaderCase kHeaderCases[] = {
    {"QdtMagicPrefixOnly", R"({"magic": "OstrelinLogFil", "file_time": 5000000})", false, false},
    {"XqdtMagicWithOtherLetter", R"({"magic": "OstrelinLogFileY", "file_time": 5000000})", false, false},
    {"XqdtMagicOnQdtLayoutTooShort",
     R"({"magic": "OstrelinLogFileX", "version": "1.1.0.0", "file_time_record": false, "end": false})", false,
     false},
    {"HeaderOnly", R"({"file_time_record": false, "end": false})", true, false},
    {"FileTimeZero", R"({"file_time": 0})", true, false},
    {"NoFileTimeRecord", R"({"file_time_record": false, "file_time": 5000000})", true, false},
    {"VersionTwoWithRecords", R"({"version": "2.0.0.0", "file_time": 5000000})", true, false},
    {"ValidXqdt10", R"({"variant": "xqdt", "version": "1.0.0.0", "file_time": 5000000})", true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, QdtFileCacheHeaders, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QdtFileCacheFixture, ZeroAndOversizedLengthWordsEndCleanly) {
  std::string content = writeTraceFile(dir_, "t.qdt", R"({"file_time": 5000000, "end": false})");
  // A record of length word 0 (two bytes), then one whose length runs far past the end.
  content += std::string("\x00\x00", 2) + std::string("\xFF\xFF\x00\x01", 4);
  MemoryCache cache = cacheOf(content);
  QdtFileCache reader(cache);
  reader.setTraceBlock(&block_);
  const Read read = readAll(reader);
  ASSERT_TRUE(read.leading);
  ASSERT_EQ(read.records.size(), 1u);
  // A length word of 0 is still a record, made of the word alone, so 0 + 2 bytes. Reading has to
  // advance by those two bytes, or it would meet the same word again without end.
  EXPECT_EQ(read.records[0]->getRecordSize(), 2u);
  // The word 0xFFFF announces 65537 bytes where four are present, so it ends the reading and gives
  // no record. A further call keeps returning null.
  EXPECT_TRUE(reader.isAtEnd());
  EXPECT_EQ(reader.nextMessage(ChannelStartOffsets{}, ChannelMapping{}), nullptr);
}

}  // namespace
}  // namespace QdtFileCacheTest
