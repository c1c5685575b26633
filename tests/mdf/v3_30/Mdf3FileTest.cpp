// Whole MDF 3.30 files: composed block by block as the writers do, read back by our tree reader
// and by an independent reader, and hostile files refused with a clear error.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "mdf/v3_30/Mdf3File.h"
#include "mdf/v3_30/Mdf3Records.h"
#include "mdf/v3_30/Mdf3TestBytes.h"
#include "support/TempDir.h"

namespace mdf3file {

using namespace mdf_v3_30;

// Offsets of the sample's blocks, for the tests that damage them.
struct SampleOffsets {
  // Absolute file positions, so they serve both as indexes into the sample string and as link
  // values. sampleFile fills them in.
  uint32_t dg1 = 0, cg1 = 0, cnTime = 0, cnSpeed = 0, ceSpeed = 0, cnGear = 0, data1 = 0;
  uint32_t dg2 = 0, cgA = 0, cgB = 0;
};

// A file as a writer composes it: every link computed from the sizes of the blocks before it.
// Group 1 (no record IDs): a 32-bit time in 10 us, a 16-bit speed of 0.5 km/h with its CAN
// message, and a 4-bit gear with a text table. Group 2 (one record ID): an 8-bit counter in
// channel group 1 and a double in channel group 2, records interleaved.
std::string sampleFile(SampleOffsets* where = nullptr) {
  SampleOffsets o;
  std::ostringstream out;
  // Works in two passes: first the position advances over the sizes of the blocks to fix each
  // address, then the blocks are written. The writing below must keep the order in which the sizes
  // were added, or the links point into the wrong blocks. The start is 64 + 208 = 272.
  uint32_t at = IDBLOCK::kSize + HDBLOCK::kSize;
  const TXBLOCK comment("Converted trace");
  const uint32_t commentAt = at;
  at += comment.blockSize;

  o.dg1 = at;
  at += DGBLOCK::kSize;
  o.cg1 = at;
  at += CGBLOCK::kSize;
  o.cnTime = at;
  at += CNBLOCK::kSize;
  // Conversions have no fixed size, so they are built before their address is used and advance the
  // position by blockSize, not by a constant. A linear one takes 62 bytes, the gear table with two
  // texts 126.
  const CCBLOCK timeConversion("s", 0.0, 0.00001);
  const uint32_t ccTime = at;
  at += timeConversion.blockSize;
  o.cnSpeed = at;
  at += CNBLOCK::kSize;
  const CCBLOCK speedConversion("km/h", 0.0, 0.5);
  const uint32_t ccSpeed = at;
  at += speedConversion.blockSize;
  CEBLOCK speedSource;
  speedSource.setCAN(0x123, 1, "Vehicle", "ECU");
  o.ceSpeed = at;
  at += CEBLOCK::kSize;
  o.cnGear = at;
  at += CNBLOCK::kSize;
  CCBLOCK gearConversion("", CCBLOCK::kTextTable);
  gearConversion.addTextTableEntry(1, "Drive");
  gearConversion.addTextTableEntry(2, "Reverse");
  const uint32_t ccGear = at;
  at += gearConversion.blockSize;
  o.data1 = at;
  // Three records of 7 bytes: time, speed, gear. The first has 0x03E8 = 1000, which is 0.01 s,
  // 200, which is 100 km/h, and gear 1. In the third, the speed 0x012D = 301 gives 150.5, and the
  // last byte 0xF1 has its upper four bits set to show that a 4-bit channel takes only the lower
  // ones: 1, "Drive".
  const uint8_t records1[] = {0xE8, 0x03, 0, 0, 200, 0, 1,  0xD0, 0x07, 0, 0, 250, 0, 2,
                              0xAC, 0x0D, 0, 0, 0x2D, 1, 0xF1};
  at += sizeof records1;

  o.dg2 = at;
  at += DGBLOCK::kSize;
  o.cgA = at;
  at += CGBLOCK::kSize;
  const uint32_t cnA = at;
  at += CNBLOCK::kSize;
  o.cgB = at;
  at += CGBLOCK::kSize;
  const uint32_t cnB = at;
  at += CNBLOCK::kSize;
  const uint32_t data2 = at;
  // Each record starts with its ID, which tells a reader its length: ID 1 with the value 5, ID 2
  // with the 8 bytes of the double, ID 1 with the value 6. Without the IDs the mixed lengths could
  // not be told apart.
  std::string records2 = std::string("\x01\x05\x02", 3);
  const double b = 1.25;
  // SizedValue_t writes an integer, so the bits of the double are copied into one. A cast would
  // convert 1.25 to 1.
  uint64_t bBits;
  std::memcpy(&bBits, &b, sizeof bBits);
  records2 += mdf3test::bytesOf(SizedValue_t(bBits, 8));
  records2 += std::string("\x01\x06", 2);

  std::tm start{};
  start.tm_mday = 5;
  start.tm_mon = 2;
  start.tm_year = 121;
  start.tm_hour = 14;
  start.tm_min = 7;
  start.tm_sec = 9;
  out << IDBLOCK("ZE_RIZ  ", 0)
      << HDBLOCK(o.dg1, commentAt, 2, start, "Harvold Ostrelin GmbH", "Tavrelo", "Tavrelo", nullptr,
                 1614953229000000000ull, 1, 10, "FERROWYN logger time")
      << comment;
  DGBLOCK dg1(o.cg1, o.data1, 1, 0);
  dg1.nextDataGroup = o.dg2;
  out << dg1 << CGBLOCK(0, o.cnTime, 0, 3, 7, 3);
  out << CNBLOCK(o.cnSpeed, ccTime, 0, CNBLOCK::kTimeChannel, "time", 0, 32, CNBLOCK::kUnsignedInt)
      << timeConversion;
  out << CNBLOCK(o.cnGear, ccSpeed, o.ceSpeed, CNBLOCK::kDataChannel, "Speed", 32, 16, CNBLOCK::kUnsignedInt)
      << speedConversion << speedSource;
  // The gear begins at bit 48, right after the 32 bits of time and 16 of speed, and so lies in the
  // low half of the seventh byte.
  out << CNBLOCK(0, ccGear, 0, CNBLOCK::kDataChannel, "Gear", 48, 4, CNBLOCK::kUnsignedInt) << gearConversion;
  out.write(reinterpret_cast<const char*>(records1), sizeof records1);
  // The record sizes 1 and 8 leave out the ID byte in front of each record, although the data
  // holds 2 and 9 bytes per record.
  out << DGBLOCK(o.cgA, data2, 2, 1) << CGBLOCK(o.cgB, cnA, 1, 1, 1, 2)
      << CNBLOCK(0, 0, 0, CNBLOCK::kDataChannel, "A", 0, 8, CNBLOCK::kUnsignedInt) << CGBLOCK(0, cnB, 2, 1, 8, 1)
      << CNBLOCK(0, 0, 0, CNBLOCK::kDataChannel, "B", 0, 64, CNBLOCK::kDouble) << records2;
  if (where != nullptr) *where = o;
  return out.str();
}


Mdf3File readBytes(const std::string& bytes) {
  // The stream ends with this function, so the returned tree has to hold its blocks and records
  // itself; the tests use and write it afterwards.
  std::istringstream in(bytes);
  return Mdf3File::read(in);
}

std::string writtenBytes(const Mdf3File& file) {
  std::ostringstream out;
  file.write(out);
  return out.str();
}

std::vector<std::string> independentReading(const testsupport::TempDir& dir, const std::string& bytes) {
  const std::string path = dir.file("sample.mdf");
  testsupport::writeFile(path, bytes);
  std::string output;
  const int status = testsupport::runPython(dir, std::string("'") + KRNX_MDF3READ_SCRIPT + "' '" + path + "'", &output);
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // A failed run adds one more line, so the comparison with the expected lines fails and shows the
  // exit status beside whatever the script printed.
  if (status != 0) lines.push_back("status " + std::to_string(status));
  return lines;
}

TEST(Mdf3File, ComposedFileReadsInTheIndependentReaderWithItsNamesUnitsAndValues) {
  testsupport::TempDir dir;
  // The values are physical ones, so this checks links, bit positions and conversions together:
  // raw times 1000, 2000 and 3500 become 0.01, 0.02 and 0.035, and the CAN identifier 0x123
  // appears as 291. The null subject reads as an empty text.
  const std::vector<std::string> expected = {
      "id ZE_RIZ version 330",
      "header dgs=2 date=05:03:2021 time=14:07:09 author=Harvold_Ostrelin_GmbH org=Tavrelo project=Tavrelo "
      "subject='' ts=1614953229000000000 utc=1 quality=10 timer=FERROWYN_logger_time",
      "comment Converted trace",
      "dg 0 cgs=1 recids=0",
      "cg 0.0 id=0 channels=3 recsize=7 records=3",
      "cn 0.0.0 name=time type=time start=0 bits=32 dtype=0 unit=s conv=linear(0,1e-05) ce=none",
      "cn 0.0.1 name=Speed type=data start=32 bits=16 dtype=0 unit=km/h conv=linear(0,0.5) ce=can(291,1,Vehicle,ECU)",
      "cn 0.0.2 name=Gear type=data start=48 bits=4 dtype=0 unit='' conv=texttable(1=Drive;2=Reverse) ce=none",
      "values 0.0.0 0.01 0.02 0.035",
      "values 0.0.1 100 125 150.5",
      "values 0.0.2 Drive Reverse Drive",
      "dg 1 cgs=2 recids=1",
      "cg 1.0 id=1 channels=1 recsize=1 records=2",
      "cn 1.0.0 name=A type=data start=0 bits=8 dtype=0 unit='' conv=none ce=none",
      "cg 1.1 id=2 channels=1 recsize=8 records=1",
      "cn 1.1.0 name=B type=data start=0 bits=64 dtype=3 unit='' conv=none ce=none",
      "values 1.0.0 5 6",
      "values 1.1.0 1.25",
  };
  EXPECT_EQ(expected, independentReading(dir, sampleFile()));
}

TEST(Mdf3File, TreeReaderGivesBackTheComposedFileByteForByte) {
  const std::string original = sampleFile();
  const Mdf3File file = readBytes(original);
  ASSERT_EQ(2u, file.dataGroups.size());
  ASSERT_EQ(3u, file.dataGroups[0].channelGroups[0].channels.size());
  EXPECT_STREQ("Speed", file.dataGroups[0].channelGroups[0].channels[1].channel.shortName);
  EXPECT_TRUE(*file.dataGroups[0].channelGroups[0].channels[1].conversion == CCBLOCK("km/h", 0.0, 0.5));
  // 3 records of 7 bytes.
  EXPECT_EQ(21u, file.dataGroups[0].records.size());
  EXPECT_EQ(2u, file.dataGroups[1].channelGroups.size());
  EXPECT_EQ("Converted trace", file.fileComment->textView());
  // Equality needs more than equal contents: write must also place the blocks in the order
  // sampleFile uses and compute the same links.
  EXPECT_EQ(original, writtenBytes(file));
}

TEST(Mdf3File, TextsOfAReadFileAreWrittenBackZeroTerminatedWithinTheirSize) {
  // A text block from elsewhere whose last counted byte is not zero.
  std::string bytes = sampleFile();
  const size_t commentAt = IDBLOCK::kSize + HDBLOCK::kSize;
  // Skips 4 bytes of identifier and size and the 15 characters of the text, so it hits the closing
  // zero. The size field still says 20.
  bytes[commentAt + 4 + 15] = 'X';  // "Converted traceX" over its closing zero byte
  const Mdf3File file = readBytes(bytes);
  const std::string again = writtenBytes(file);
  const TXBLOCK written = [&] {
    std::istringstream in(again);
    in.seekg(static_cast<std::streamoff>(commentAt));
    return TXBLOCK(in);
  }();
  // The text now has 16 characters and gets its own zero byte: 4 + 16 + 1 = 21. The block grows by
  // one byte, so everything behind it moves and its links have to be recomputed. Reading and
  // writing once more must then change nothing.
  EXPECT_EQ(21, written.blockSize);
  EXPECT_EQ('\0', written.text.back());
  EXPECT_EQ("Converted traceX", written.textView());
  EXPECT_EQ(again, writtenBytes(readBytes(again)));
}

void putU16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
// Writes the low half first, which together with putU16 gives the little-endian order of the
// links.
void putU32(std::string& b, size_t at, uint32_t v) {
  putU16(b, at, static_cast<uint16_t>(v & 0xFFFF));
  putU16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

TEST(Mdf3File, HostileBlockChainsFailWithAClearError) {
  SampleOffsets o;
  const std::string good = sampleFile(&o);
  const uint32_t size = static_cast<uint32_t>(good.size());
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* message;
  };
  // Each row changes one thing. Offset 68 = 64 + 4 is the header's link to the first data group, +
  // 4 in the other blocks is the link to the next of its kind, + 2 the block size, cnSpeed + 8 the
  // conversion link and cg1 + 22 the record count. A link to the last byte lies inside the file
  // but leaves no room for a block, so checking the start alone is not enough.
  const Case cases[] = {
      {"data group link past the end", [&](std::string& b) { putU32(b, 68, size + 100); }, "link past the end"},
      {"data group link to the last byte", [&](std::string& b) { putU32(b, 68, size - 1); }, "link past the end"},
      {"data group chain loops", [&](std::string& b) { putU32(b, o.dg2 + 4, o.dg1); }, "loops"},
      {"channel group chain loops", [&](std::string& b) { putU32(b, o.cgB + 4, o.cgA); }, "loops"},
      {"channel chain loops", [&](std::string& b) { putU32(b, o.cnGear + 4, o.cnTime); }, "loops"},
      {"channel of size 0", [&](std::string& b) { putU16(b, o.cnSpeed + 2, 0); }, "block size 0"},
      {"text block of size 0", [&](std::string& b) { putU16(b, 272 + 2, 0); }, "block size 0"},
      {"conversion link to a source extension", [&](std::string& b) { putU32(b, o.cnSpeed + 8, o.ceSpeed); },
       "expected \"CC\""},
      {"records past the end", [&](std::string& b) { putU32(b, o.cg1 + 22, 0x10000000); }, "past the end"},
      {"record data link past the end", [&](std::string& b) { putU32(b, o.dg1 + 16, size - 3); }, "past the end"},
      {"three record IDs", [&](std::string& b) { putU16(b, o.dg2 + 22, 3); }, "record IDs"},
      {"block runs past the end", [&](std::string& b) { b.resize(o.cnTime + 100); }, "past the end"},
      {"no MDF identifier", [&](std::string& b) { b[0] = 'X'; }, "no MDF file identifier"},
      {"shorter than the identification", [&](std::string& b) { b.resize(40); }, "shorter than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Damages a fresh copy, so no row sees the changes of another.
    std::string bytes = good;
    c.damage(bytes);
    try {
      readBytes(bytes);
      ADD_FAILURE() << "read without an error";
    } catch (const Mdf3FormatError& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << e.what();
    }
  }
}

TEST(Mdf3File, OneLargeBlockSharedByManyChannelsIsRefusedNotCopiedOverAndOver) {
  // 40 channels link the same text range conversion of 60000 text bytes: 75 kB of file that
  // would otherwise be held as 2.4 MB.
  CCBLOCK shared("", CCBLOCK::kTextRange);
  ASSERT_TRUE(shared.addTextRangeEntry(0, 1, std::string(60000, 'w').c_str()));
  const int channels = 40;
  const uint32_t dg = IDBLOCK::kSize + HDBLOCK::kSize;
  const uint32_t cg = dg + DGBLOCK::kSize;
  const uint32_t firstCn = cg + CGBLOCK::kSize;
  // The shared conversion comes right behind the 40 channel blocks, at 330 + 40 * 228 = 9450, and
  // is written once, though each channel's conversion link names it.
  const uint32_t cc = firstCn + channels * CNBLOCK::kSize;
  std::ostringstream out;
  std::tm start{};
  out << IDBLOCK("ZE_RIZ  ", 0) << HDBLOCK(dg, 0, 1, start, "", "", "", nullptr, 0, 0, 10, nullptr)
      << DGBLOCK(cg, 0, 1, 0) << CGBLOCK(0, firstCn, 0, channels, 1, 0);
  for (int i = 0; i < channels; ++i) {
    // The last channel gets link 0, which ends the chain.
    const uint32_t next = i + 1 < channels ? firstCn + (i + 1) * CNBLOCK::kSize : 0;
    out << CNBLOCK(next, cc, 0, CNBLOCK::kDataChannel, "x", 0, 8, 0);
  }
  out << shared;
  try {
    readBytes(out.str());
    ADD_FAILURE() << "read without an error";
  } catch (const Mdf3FormatError& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("shared blocks")) << e.what();
  }
  // A few channels sharing it are fine.
  std::string few = out.str();
  // Clears the next link of the third channel, at + 4 in its block, so the chain ends there. The
  // channel group still states 40 channels, so the 3 found come from following the links and not
  // from that count.
  putU32(few, firstCn + 2 * CNBLOCK::kSize + 4, 0);
  EXPECT_EQ(3u, readBytes(few).dataGroups[0].channelGroups[0].channels.size());
}

}  // namespace mdf3file
