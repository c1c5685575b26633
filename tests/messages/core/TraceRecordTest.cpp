/*
 * Checks the big-endian helpers and the record reader and writer against bytes written out by
 * hand. A record starts with a 14-byte header: a two-byte length word, four bytes for message id
 * and flag word, and an eight-byte time stamp. The length word counts what follows it, so a header
 * alone says 12. Reader and writer report trouble differently: the reader throws and leaves its
 * cursor where it was, while the writer returns false and stays failed.
 */
#include "messages/core/TraceRecord.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "messages/core/BigEndian.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/InvalidMessageException.h"
#include "MessageTestSupport.h"

namespace TraceRecordTest {

namespace {

using msgtest::Bytes;

TEST(BigEndian, ReadsMostSignificantByteFirstWithoutSignExtension) {
  const uint8_t a[] = {0x12, 0x34};
  EXPECT_EQ(readUInt16BE(a), 0x1234);
  const uint8_t b[] = {0x80, 0x00, 0x00, 0x01};
  EXPECT_EQ(readUInt32BE(b), 0x80000001u);
  // Each byte has its top bit set, so a part that was widened as a signed value would spill ones
  // into the bits above it.
  const uint8_t c[] = {0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x99, 0x88};
  EXPECT_EQ(readUInt64BE(c), 0xFFEEDDCCBBAA9988ull);
}

TEST(BigEndian, WritersStoreOnlyTheirWidth) {
  std::array<uint8_t, 10> buf{};
  buf.fill(0xEE);
  // The eight bytes go between two 0xEE guards, at index 0 and index 9, which show a write that is
  // too wide on either side.
  writeUInt64BE(buf.data() + 1, 0x0102030405060708ull);
  EXPECT_EQ(buf, (std::array<uint8_t, 10>{0xEE, 1, 2, 3, 4, 5, 6, 7, 8, 0xEE}));
  buf.fill(0xEE);
  // The cast keeps the low 16 bits, 0x2345, so 0x23 and 0x45 are stored and index 2 keeps its
  // guard.
  writeUInt16BE(buf.data(), static_cast<uint16_t>(0x12345));
  EXPECT_EQ(buf[0], 0x23);
  EXPECT_EQ(buf[1], 0x45);
  EXPECT_EQ(buf[2], 0xEE);
  writeUInt32BE(buf.data(), 0xA1B2C3D4u);
  EXPECT_EQ(readUInt32BE(buf.data()), 0xA1B2C3D4u);
  EXPECT_EQ(buf[4], 0xEE);
}

TEST(TraceRecord, HeaderOnlyRecordLayout) {
  const Bytes plain = msgtest::buildRecord(MSGID_MARKER, 1, {});
  EXPECT_EQ(plain, (Bytes{0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x01}));
  EXPECT_EQ(readRecordLength(plain.data()), 12);
  EXPECT_EQ(readRecordTimeStamp(plain.data()), 1u);
  // The last argument puts the sync word 0x55 0xAA in front, 2 + 14 = 16 bytes. The length word
  // does not count it and stays at 12.
  const Bytes synced = msgtest::buildRecord(MSGID_MARKER, 1, {}, 0, true);
  ASSERT_EQ(synced.size(), 16u);
  EXPECT_EQ(synced[0], 0x55);
  EXPECT_EQ(synced[1], 0xAA);
  EXPECT_EQ(Bytes(synced.begin() + 2, synced.end()), plain);
}

TEST(TraceRecord, VersionOneIsTheOnlyVersion) {
  EXPECT_EQ(getMessageBaseVersion(), 1);
  // GoogleTest allows one stderr capture at a time, so a capture has to be read back before the
  // next one starts.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(setMessageBaseVersion(1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Another version is refused with an error line; the process carries on.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(setMessageBaseVersion(2));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ERROR] Trying to set an invalid QDTrace version of 2\n");
  EXPECT_EQ(getMessageBaseVersion(), 1);
}

// A reader that fails must fail before it touches a byte it was not given: each case sits in
// a heap block of exactly its size, so a read past it trips the address sanitizer.
TEST(ByteReader, EveryReadChecksBeforeReading) {
  // The cursor is moved by skip first, so size - skip decides: 9 - 2 leaves 7 bytes, too few for a
  // width of 8, while 10 - 2 leaves just enough.
  struct Case {
    size_t size;
    size_t skip;
    int width;  // 1, 2, 4, 8
    bool fits;
  };
  const Case cases[] = {
      {0, 0, 1, false}, {1, 0, 1, true}, {1, 0, 2, false}, {2, 0, 2, true}, {3, 0, 4, false},
      {4, 0, 4, true},  {7, 0, 8, false}, {8, 0, 8, true}, {9, 2, 8, false}, {10, 2, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " skip " << c.skip << " width " << c.width);
    std::vector<uint8_t> bytes(c.size, 0xA5);
    ByteReader in(bytes.data(), bytes.size(), "Invalid TestMessage length");
    in.skip(c.skip);
    // The casts give the branches one return type, which a lambda without a declared return type
    // needs.
    auto read = [&] {
      switch (c.width) {
        case 1: return static_cast<uint64_t>(in.readUInt8());
        case 2: return static_cast<uint64_t>(in.readUInt16BE());
        case 4: return static_cast<uint64_t>(in.readUInt32BE());
        default: return in.readUInt64BE();
      }
    };
    if (c.fits) {
      EXPECT_NO_THROW(read());
      EXPECT_EQ(in.offset(), c.skip + static_cast<size_t>(c.width));
    } else {
      try {
        read();
        ADD_FAILURE() << "read past the end";
      } catch (const InvalidMessageException& e) {
        EXPECT_EQ(e.getCode(), 3);
        EXPECT_STREQ(e.what(), "Invalid TestMessage length");
      }
      EXPECT_EQ(in.offset(), c.skip) << "a failed read leaves the cursor";
    }
  }
}

// The cursor starts at 2 of 4 bytes. A check written as offset + count <= size would wrap: 2 +
// SIZE_MAX is 1 and 2 + (SIZE_MAX - 1) is 0, and both would pass. The closing read of 03 04 shows
// that the refused calls left the cursor at 2.
TEST(ByteReader, HugeCountsDoNotWrapAround) {
  const uint8_t bytes[4] = {1, 2, 3, 4};
  ByteReader in(bytes, sizeof bytes, "t", 2);
  EXPECT_THROW(in.readBytes(SIZE_MAX), InvalidMessageException);
  EXPECT_THROW(in.skip(SIZE_MAX - 1), InvalidMessageException);
  EXPECT_THROW(in.peekUInt16BE(SIZE_MAX), InvalidMessageException);
  EXPECT_THROW(in.seek(5), InvalidMessageException);
  EXPECT_EQ(in.readString(2), std::string("\x03\x04"));
  EXPECT_EQ(in.remaining(), 0u);
}

TEST(ByteReader, ForRecordChecksHeaderAndLengthWord) {
  const Bytes good = msgtest::buildRecord(0x2A, 0x1122334455667788ull, {9, 8, 7}, 0xBEEF);
  ByteReader in = ByteReader::forRecord(good.data(), good.size(), "x");
  EXPECT_EQ(in.offset(), 14u);
  EXPECT_EQ(in.recordLength(), 15);
  EXPECT_EQ(in.recordMessageId(), 0x2A);
  EXPECT_EQ(in.recordFlagWord(), 0xBEEF);
  EXPECT_EQ(in.recordTimeStamp(), 0x1122334455667788ull);
  EXPECT_EQ(in.readRemainingBytes(), (Bytes{9, 8, 7}));

  // Bytes behind the record's extent are not the record's.
  Bytes longer = good;
  // The length word still says 15, so the record ends after 2 + 15 = 17 of the 18 bytes.
  longer.push_back(0x66);
  EXPECT_EQ(ByteReader::forRecord(longer.data(), longer.size(), "x").remaining(), 3u);

  msgtest::RecordFields tooLong;
  tooLong.payload = {1, 2};
  tooLong.lengthWord = 15;  // says 3 payload bytes, has 2
  const Bytes claimsMore = msgtest::buildRecord(tooLong);
  EXPECT_THROW(ByteReader::forRecord(claimsMore.data(), claimsMore.size(), "x"), InvalidMessageException);
  msgtest::RecordFields tooShort;
  tooShort.lengthWord = 11;  // below the header
  const Bytes claimsLess = msgtest::buildRecord(tooShort);
  EXPECT_THROW(ByteReader::forRecord(claimsLess.data(), claimsLess.size(), "x"), InvalidMessageException);
  EXPECT_THROW(ByteReader::forRecord(good.data(), 13, "x"), InvalidMessageException);
  EXPECT_THROW(ByteReader::forRecord(nullptr, 0, "x"), InvalidMessageException);
}

TEST(ByteWriter, RefusesWhatDoesNotFitAndStaysFailed) {
  std::array<uint8_t, 6> buf{};
  // The writer is told of 5 of the 6 bytes. After the first four, one is left: the two-byte write
  // is refused whole, and not even its first byte may reach the buffer.
  ByteWriter out(buf.data(), 5);
  EXPECT_TRUE(out.writeUInt32BE(0x01020304));
  EXPECT_FALSE(out.writeUInt16BE(0xFFFF));
  EXPECT_FALSE(out.ok());
  EXPECT_FALSE(out.writeUInt8(0x05)) << "a failed writer drops every later write";
  EXPECT_EQ(out.written(), 4u);
  EXPECT_EQ(buf, (std::array<uint8_t, 6>{1, 2, 3, 4, 0, 0}));

  // 2 + 2 + 2 bytes fill the buffer to its last byte, which must not count as a failure.
  ByteWriter exact(buf.data(), buf.size());
  EXPECT_TRUE(exact.writeUInt16BE(0xA1A2) && exact.writeBytes("\x01\x02", 2) && exact.writeZeros(2));
  EXPECT_TRUE(exact.ok());
  EXPECT_EQ(exact.remaining(), 0u);
  EXPECT_EQ(exact.cursor(), buf.data() + 6);
}

}  // namespace

}  // namespace TraceRecordTest
