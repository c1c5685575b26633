// The data and list blocks of MDF 4.10 (DT, SD, RD, DL, HL, DZ), zipping with zlib and the small
// record parts, against the layouts written out by hand.

#include "Mdf4DataTestSupport.h"

#include "mdf/v4_10/DLBLOCK.h"
#include "mdf/v4_10/DTBLOCK.h"
#include "mdf/v4_10/DZBLOCK.h"
#include "mdf/v4_10/DataZip.h"
#include "mdf/v4_10/HLBLOCK.h"
#include "mdf/v4_10/RDBLOCK.h"
#include "mdf/v4_10/RecordParts.h"
#include "mdf/v4_10/SDBLOCK.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sstream>
#include <stdexcept>
#include <string>

namespace mdf4test {

using mdf_v4_10::DLBLOCK;
using mdf_v4_10::DTBLOCK;
using mdf_v4_10::DZBLOCK;
using mdf_v4_10::HLBLOCK;
using mdf_v4_10::RDBLOCK;
using mdf_v4_10::SDBLOCK;


// A block is a 24-byte header followed by its data, and the length in the header counts both: five
// data bytes give 29, an empty block gives 24. The length has to follow when data is appended,
// cleared or replaced.
TEST(Mdf4DataBlocks, BytesFollowTheHeaderAndTheLengthCountsThem) {
  const std::string five("\x01\x02\x03\x04\x05", 5);
  DTBLOCK grown;
  grown.appendByte(0xAA);
  grown.appendByte(0xBB);
  DTBLOCK cleared(five.data(), five.size());
  cleared.clearData();
  SDBLOCK replaced("old", 3);
  replaced.setData("\x02\x00\x00\x00hi", 6);
  struct Case {
    std::string name;
    std::string bytes;
    std::string expected;
  };
  // The bytes are taken while this table is built, so changes to the blocks must come before it.
  const Case cases[] = {
      {"records of five bytes", bytesOf(DTBLOCK(five.data(), five.size())), blockHeader("DT", 29, 0) + five},
      {"empty data block", bytesOf(DTBLOCK()), blockHeader("DT", 24, 0)},
      {"bytes appended one by one", bytesOf(grown), blockHeader("DT", 26, 0) + "\xAA\xBB"},
      {"cleared", bytesOf(cleared), blockHeader("DT", 24, 0)},
      {"signal data replaced", bytesOf(replaced), blockHeader("SD", 30, 0) + std::string("\x02\x00\x00\x00hi", 6)},
      {"empty signal data", bytesOf(SDBLOCK()), blockHeader("SD", 24, 0)},
      {"reduction data", bytesOf(RDBLOCK("xyz", 3)), blockHeader("RD", 27, 0) + "xyz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.bytes, c.expected) << c.name;
  }
}

// placeBlock returns the position for the next block: 168 + 29 = 197, rounded up to 200. It also
// leaves the padding of 3 in the block, which writeBlockPadded then writes, so placing has to come
// before writing. The header still says 29, as padding is no part of the length.
TEST(Mdf4DataBlocks, FiveDataBytesArePaddedByThreeZeros) {
  DTBLOCK block("abcde", 5);
  EXPECT_EQ(block.calcLength(), 29u);
  EXPECT_EQ(mdf_v4_10::placeBlock(block, 168), 200u);
  EXPECT_EQ(block.getPaddingSize(), 3);
  std::ostringstream out;
  mdf_v4_10::writeBlockPadded(out, block);
  EXPECT_EQ(out.str(), blockHeader("DT", 29, 0) + "abcde" + std::string(3, '\0'));
}

// With offsets the block takes 24 header bytes, four links (next plus three data), flags and count
// of 4 bytes each, and three offsets: 24 + 32 + 8 + 24 = 88. With an equal length a single 8-byte
// value replaces the offsets, which gives 72.
TEST(Mdf4DataList, OffsetsOrOneEqualLengthFollowTheCount) {
  // Offsets and the equal length above 32 bits must come out whole.
  DLBLOCK offsets(false, 0x800);
  offsets.addData(0x100, 0);
  offsets.addData(0x200, 0x100000000ull);
  offsets.addData(0x300, 0x200000010ull);
  std::string expected = blockHeader("DL", 88, 4) + leBytes(0x800, 8) + leBytes(0x100, 8) + leBytes(0x200, 8) +
                         leBytes(0x300, 8) + std::string("\x00\x00\x00\x00", 4) + leBytes(3, 4) + leBytes(0, 8) +
                         leBytes(0x100000000ull, 8) + leBytes(0x200000010ull, 8);
  EXPECT_EQ(bytesOf(offsets), expected);

  DLBLOCK equal(true, 0);
  equal.setEqualLength(0x100000008ull);
  equal.addData(0x100, 0);
  equal.addData(0x200, 0x100000008ull);
  equal.addData(0x300, 0x200000010ull);
  expected = blockHeader("DL", 72, 4) + leBytes(0, 8) + leBytes(0x100, 8) + leBytes(0x200, 8) + leBytes(0x300, 8) +
             std::string("\x01\x00\x00\x00", 4) + leBytes(3, 4) + leBytes(0x100000008ull, 8);
  EXPECT_EQ(bytesOf(equal), expected);
  EXPECT_EQ(DLBLOCK(false, 0).calcLength(), 40u);
  EXPECT_EQ(DLBLOCK(true, 0).calcLength(), 48u);
}

// An index equal to the count is past the end: reading returns false and leaves the link argument
// as it was, removing changes nothing. Removing an entry takes its offset along, so the entries
// behind it move up as pairs.
TEST(Mdf4DataList, EntriesAreAddedReadAndRemovedByIndex) {
  DLBLOCK list(false, 0);
  list.addData(0, 7);
  EXPECT_EQ(list.getDataCount(), 0u) << "a data link of 0 is no block";
  list.addData(0x100, 0);
  list.addData(0x200, 10);
  list.addData(0x300, 20);
  int64_t link = -1;
  uint64_t offset = 99;
  EXPECT_FALSE(list.getData(3, link, offset));
  EXPECT_EQ(link, -1);
  list.removeData(3);
  EXPECT_EQ(list.getDataCount(), 3u);
  list.removeData(1);
  ASSERT_TRUE(list.getData(1, link, offset));
  EXPECT_EQ(link, 0x300);
  EXPECT_EQ(offset, 20u);
  list.setEqualLengthFlag(true);
  list.setEqualLengthFlag(false);
  EXPECT_FALSE(list.getEqualLengthFlag());
  list.setNextLink(0x900);
  EXPECT_EQ(list.getNextLink(), 0x900);
}

// The header is followed by one link, 2 bytes of flags, the zip type and five reserved bytes: 24 +
// 8 + 2 + 1 + 5 = 40. Clearing the equal length flag must leave the zip type at 1.
TEST(Mdf4HeaderList, WritesExactlyFortyBytes) {
  HLBLOCK list(0x400, true, 1);
  EXPECT_EQ(bytesOf(list), blockHeader("HL", 40, 1) + leBytes(0x400, 8) + leBytes(1, 2) + "\x01" + std::string(5, '\0'));
  list.setEqualLengthFlag(false);
  list.setFirstDataListLink(0x500);
  EXPECT_EQ(bytesOf(list), blockHeader("HL", 40, 1) + leBytes(0x500, 8) + leBytes(0, 2) + "\x01" + std::string(5, '\0'));
  EXPECT_EQ(list.getZipType(), 1);
}

// The fixed fields end at 48: header, 2 bytes of block type, zip type, a reserved byte, 4 bytes of
// parameter and two 8-byte lengths. The caller sets the unzipped length, while the zipped one
// follows the data, here 6 and later 1.
TEST(Mdf4ZippedData, FixedFieldsThenTheZippedBytes) {
  DZBLOCK block("DT", 1, "zipped", 6);
  block.setZipParameter(12);
  block.setUnzippedLength(0x100000005ull);
  EXPECT_EQ(bytesOf(block), blockHeader("DZ", 54, 0) + "DT\x01" + std::string(1, '\0') + leBytes(12, 4) +
                                leBytes(0x100000005ull, 8) + leBytes(6, 8) + "zipped");
  // The two letters read as one little-endian number: 'D' is 0x44 in the low byte, 'T' is 0x54 in
  // the high one.
  EXPECT_EQ(block.getUnzippedBlockTypeCode(), 0x5444);
  block.setData("z", 1);
  EXPECT_EQ(block.calcLength(), 49u);
  EXPECT_EQ(block.getZippedLength(), 1u);
}

TEST(Mdf4ZippedData, ZipsWithZlibAndTransposesRecordsColumnByColumn) {
  // Three records of three bytes and two bytes of an incomplete fourth: the columns first,
  // the incomplete record as it is.
  const std::string records = "ABCDEFGHIJK";
  struct Case {
    uint8_t zipType;
    uint32_t columns;
    std::string inflated;
  };
  // With 3 columns the rows ABC, DEF, GHI are read downwards as ADG, BEH, CFI, and JK stays at the
  // end. With 20 columns there is no complete record, and with 1 column transposing changes
  // nothing, so both keep the input order.
  const Case cases[] = {{0, 0, records}, {1, 3, "ADGBEHCFIJK"}, {1, 20, records}, {1, 1, records}};
  for (const Case& c : cases) {
    const DZBLOCK block = mdf_v4_10::zipData("DT", records.data(), records.size(), c.zipType, c.columns);
    EXPECT_EQ(block.getUnzippedBlockType(), "DT");
    EXPECT_EQ(block.getZipType(), c.zipType);
    EXPECT_EQ(block.getZipParameter(), c.columns);
    EXPECT_EQ(block.getUnzippedLength(), records.size());
    // zlib itself reads the zipped bytes.
    std::string inflated(64, '\0');
    uLongf size = inflated.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size, block.getData().data(),
                         block.getData().size()),
              Z_OK);
    inflated.resize(size);
    EXPECT_EQ(inflated, c.inflated) << int(c.zipType) << " " << c.columns;
    const std::vector<uint8_t> back = mdf_v4_10::unzipData(block, 1024);
    EXPECT_EQ(std::string(back.begin(), back.end()), records);
  }
  EXPECT_THROW(mdf_v4_10::zipData("DT", "x", 1, 1, 0), std::invalid_argument);
  EXPECT_THROW(mdf_v4_10::zipData("DT", "x", 1, 2, 4), std::invalid_argument);
}

TEST(Mdf4ZippedData, DamagedZippedBytesGiveAClearError) {
  const std::string data(1000, 'q');
  const DZBLOCK good = mdf_v4_10::zipData("SD", data.data(), data.size(), 0);
  const std::vector<uint8_t>& zipped = good.getData();
  // Goes round zipData, which sets the unzipped length to the true size, so that the bytes and the
  // declared length can disagree.
  auto variant = [&](const std::vector<uint8_t>& bytes, uint64_t declared, uint8_t zipType, uint32_t columns) {
    DZBLOCK block("SD", zipType, bytes.data(), bytes.size());
    block.setUnzippedLength(declared);
    block.setZipParameter(columns);
    return block;
  };
  std::vector<uint8_t> trailing = zipped;
  trailing.push_back(0);
  // A zlib stream ends with a 4-byte checksum, so cutting 6 also takes the last two bytes of the
  // compressed data.
  const std::vector<uint8_t> cut(zipped.begin(), zipped.end() - 6);
  std::vector<uint8_t> corrupt = zipped;
  // The low four bits of the first byte name the compression method, 8 for deflate; inverted they
  // become 7, which zlib refuses.
  corrupt[0] ^= 0xFF;
  struct Case {
    std::string name;
    DZBLOCK block;
    std::string message;
  };
  // The length of 2^40 must be refused on the declared value alone, since the stream itself holds
  // just 1000 bytes and would fit in 4096.
  const Case cases[] = {
      {"inflates past the declared length", variant(zipped, 999, 0, 0), "more than its declared 999"},
      {"declares more than it holds", variant(zipped, 1001, 0, 0), "not its declared 1001"},
      {"bytes behind the stream", variant(trailing, 1000, 0, 0), "follow the zlib stream"},
      {"stream cut short", variant(cut, 1000, 0, 0), "end before"},
      {"not zlib", variant(corrupt, 1000, 0, 0), "not a valid zlib stream"},
      {"no bytes at all", variant({}, 1000, 0, 0), "end before"},
      {"declared above the limit", variant(zipped, 1ull << 40, 0, 0), "more than the 4096 allowed"},
      {"unknown zip type", variant(zipped, 1000, 7, 0), "unknown zip type 7"},
      {"transposition without columns", variant(zipped, 1000, 1, 0), "column count of 0"},
  };
  for (const Case& c : cases) {
    try {
      mdf_v4_10::unzipData(c.block, 4096);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const mdf_v4_10::DataZipError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.name << ": " << error.what();
    }
  }
}

// PartialValue writes the low bytes of a number: 0x1234 gives 34 in one byte and 34 12 in two. Its
// size must lie from 1 to 8. The record header is a 2-byte id and an 8-byte number with no gap
// between them.
TEST(Mdf4RecordParts, RecordHeaderAndPartialValuesAreLittleEndian) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string expected;
  };
  using mdf_v4_10::ByteAndWord;
  using mdf_v4_10::PartialValue;
  using mdf_v4_10::RecordHeader;
  const Case cases[] = {
      {"one byte", bytesOf(PartialValue(0x1234, 1)), "\x34"},
      {"two bytes", bytesOf(PartialValue(0x1234, 2)), "\x34\x12"},
      {"eight bytes", bytesOf(PartialValue(0x0102030405060708ull, 8)), "\x08\x07\x06\x05\x04\x03\x02\x01"},
      {"record header", bytesOf(RecordHeader(0x55AA, 1000)), "\xAA\x55" + leBytes(1000, 8)},
      {"byte and word", bytesOf(ByteAndWord(7, 0x01020304)), "\x07\x04\x03\x02\x01"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.bytes, c.expected) << c.name;
  }
  // A value has no ninth byte to write, and a field of no bytes is no field.
  EXPECT_THROW(PartialValue(1, 0), std::invalid_argument);
  EXPECT_THROW(PartialValue(1, 9), std::invalid_argument);
}

} // namespace mdf4test
