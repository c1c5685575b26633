// The data-group base: byte-exact placement of a group's blocks, records that go to the file in
// bounded blocks and read back the same, 64-bit positions and a failing output.

#include "MDF41GroupBaseFixture.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include "mdf/v4_10/HDBLOCK.h"
#include "mdf/v4_10/IDBLOCK.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace mdf41test {

// A group with only its time channel and no records, placed at 64 (the layout worked by hand:
// DG 64, DT 128 (24 bytes), CG 152, name TX 256, SI 288, SI text 344, comment MD 376, time CN
// 440, its name 600, its comment 640, its CC 704, the CC's unit 800, end 832).
TEST(MDFDataGroupBase, GroupWithoutRecordsAndChannelsIsPlacedAndLinkedByteExact) {
  struct Case {
    const char* name;
    bool last;
    uint64_t nextGroup;
  };
  const Case cases[] = {{"not last: next DG behind the group", false, 832}, {"last group: no next DG", true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestGroup group(nullptr);
    group.setUpBase(8);
    group.setLastDGBlock(c.last);
    int64_t position = 64;
    group.calcFilePositions(position);
    EXPECT_EQ(position, 832);
    std::ostringstream out;
    out << std::string(64, '\0');
    group.writeBlocks(out);
    const std::string bytes = out.str();
    ASSERT_EQ(bytes.size(), 832u);

    const struct {
      uint64_t at;
      const char* id;
    } blocks[] = {{64, "##DG"},  {128, "##DT"}, {152, "##CG"}, {256, "##TX"}, {288, "##SI"}, {344, "##TX"},
                  {376, "##MD"}, {440, "##CN"}, {600, "##TX"}, {640, "##MD"}, {704, "##CC"}, {800, "##TX"}};
    for (const auto& b : blocks) {
      EXPECT_EQ(blockId(bytes, b.at), b.id) << "at " << b.at;
    }
    EXPECT_EQ(readU64(bytes, 128 + 8), 24u) << "empty DT length";
    const struct {
      uint64_t block;
      int index;
      uint64_t link;
    } links[] = {
        {64, 0, c.nextGroup}, {64, 1, 152}, {64, 2, 128}, {64, 3, 0},                    // DG
        {152, 0, 0},          {152, 1, 440}, {152, 2, 256}, {152, 3, 288}, {152, 5, 376}, // CG
        {288, 0, 344},                                                                    // SI name
        {440, 0, 0},          {440, 2, 600}, {440, 4, 704}, {440, 5, 0}, {440, 6, 0}, {440, 7, 640}, // time CN
        {704, 1, 800},                                                                    // CC unit
    };
    for (const auto& l : links) {
      EXPECT_EQ(linkAt(bytes, l.block, l.index), l.link) << "block " << l.block << " link " << l.index;
    }
    // Cycle count 0 and record bytes as set.
    EXPECT_EQ(readU64(bytes, 152 + 24 + 48 + 8), 0u);
  }
}

// The time channel leads to the first other channel; the last channel has no next link, and
// the group's next link is the position behind the last channel's blocks.
TEST(MDFDataGroupBase, TimeChannelLinksToTheChannelsAndTheLastOneEndsTheChain) {
  TestGroup group(nullptr);
  group.setUpSignals();
  int64_t position = 64;
  group.calcFilePositions(position);
  std::ostringstream out;
  out << std::string(64, '\0');
  group.writeBlocks(out);
  const std::string bytes = out.str();
  ASSERT_EQ(bytes.size(), static_cast<uint64_t>(position));
  const uint64_t time = linkAt(bytes, 152, 1);
  const uint64_t speed = linkAt(bytes, time, 0);
  ASSERT_NE(speed, 0u);
  EXPECT_EQ(blockId(bytes, speed), "##CN");
  const uint64_t payload = linkAt(bytes, speed, 0);
  ASSERT_NE(payload, 0u);
  EXPECT_EQ(linkAt(bytes, payload, 0), 0u) << "last channel";
  const uint64_t sd = linkAt(bytes, payload, 5);
  EXPECT_EQ(blockId(bytes, sd), "##SD");
  EXPECT_EQ(readU64(bytes, sd + 8), 24u);
  EXPECT_EQ(linkAt(bytes, 64, 0), static_cast<uint64_t>(position));
}

// A whole file: ID, HD, the records streamed behind them as they come, then the group's blocks,
// HD's data group link set last.
std::string composeFile(const testsupport::TempDir& dir, const std::string& name, std::size_t blockLimit,
                        bool streamed, const std::vector<std::vector<uint8_t>>& payloads) {
  const std::string path = dir.file(name);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  mdf_v4_10::IDBLOCK id("KRNXTEST");
  mdf_v4_10::HDBLOCK hd(0, 0, 1700000000000000000ull, 0, 0);
  mdf_v4_10::writeBlockPadded(file, id);
  mdf_v4_10::writeBlockPadded(file, hd);
  TestGroup group(nullptr, streamed ? &file : nullptr, blockLimit);
  group.setUpSignals();
  group.setLastDGBlock(true);
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    group.addSignalRecord(1000 * (i + 1), static_cast<uint16_t>(10 * i), payloads[i]);
  }
  int64_t position = file.tellp();
  position += mdf_v4_10::calcPadding(static_cast<uint64_t>(position));
  mdf_v4_10::writePadding(file, static_cast<uint8_t>(position - file.tellp()));
  const int64_t groupAt = position;
  group.calcFilePositions(position);
  group.writeBlocks(file);
  EXPECT_EQ(static_cast<int64_t>(file.tellp()), position);
  hd.setFirstDataGroupLink(groupAt);
  file.seekp(64);
  mdf_v4_10::writeBlockPadded(file, hd);
  file.close();
  EXPECT_FALSE(group.hasWriteFailed());
  return path;
}

std::vector<std::string> samplesOf(const testsupport::TempDir& dir, const std::string& path, std::string* dgLine) {
  testsupport::ScopedEnv samples("MDF4READ_SAMPLES", std::string("1"));
  std::string output;
  const int status = testsupport::runPython(dir, std::string("'") + KRNX_MDF4READ_SCRIPT + "' '" + path + "'", &output);
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("dg ", 0) == 0) {
      *dgLine = line;
    }
    if (line.find("sample ") != std::string::npos || line.find("cg ") != std::string::npos) {
      lines.push_back(line.substr(line.find_first_not_of(' ')));
    }
  }
  if (status != 0) {
    lines.push_back("status " + std::to_string(status) + ": " + output);
  }
  return lines;
}

TEST(MDFDataGroupBase, RecordsReadBackTheSameWhetherKeptOrWrittenInBlocks) {
  // Payloads of mixed lengths, one empty.
  const std::vector<std::vector<uint8_t>> payloads = {
      {0x01, 0x02, 0x03}, {}, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00, 0x11, 0x22}, {0x7F}, {0x10, 0x20}};
  const std::vector<std::string> expected = {
      "cg record_id=0 | cycles=5 | flags=0 | separator=0 | data_bytes=18 | invalidation_bytes=0 | name='CAN1' | "
      "source=(si type=2 | bus=2 | flags=0 | name='CAN #01' | path='CAN #01' | comment='-') | comment='g'",
      "sample time axis=1e-06 | Speed=1 | Payload=010203",
      "sample time axis=2e-06 | Speed=6 | Payload=",
      "sample time axis=3e-06 | Speed=11 | Payload=aabbccddeeff001122",
      "sample time axis=4e-06 | Speed=16 | Payload=7f",
      "sample time axis=5e-06 | Speed=21 | Payload=1020",
  };
  struct Case {
    const char* name;
    bool streamed;
    std::size_t blockLimit;
    const char* dataBlock;
  };
  const Case cases[] = {
      {"kept in memory", false, 1, "data=##DT"},
      {"a block per record", true, 1, "data=##DL"},
      {"several records per block", true, 40, "data=##DL"},
      {"all within one block", true, 1 << 20, "data=##DT"},
  };
  testsupport::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = composeFile(dir, std::string("g") + std::to_string(c.blockLimit) + ".mf4", c.blockLimit,
                                         c.streamed, payloads);
    std::string dgLine;
    EXPECT_EQ(samplesOf(dir, path, &dgLine), expected);
    EXPECT_NE(dgLine.find(c.dataBlock), std::string::npos) << dgLine;
  }
}

// A sink whose file already holds base bytes: links beyond 4 GiB without writing them.
class FarStreamBuf : public std::streambuf {
public:
  FarStreamBuf(uint64_t base, uint64_t failAfter = UINT64_MAX) : base_(base), failAfter_(failAfter) {}
  std::string written;

protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    if (written.size() >= failAfter_) return traits_type::eof();
    written.push_back(static_cast<char>(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const std::streamsize room =
        static_cast<std::streamsize>(std::min<uint64_t>(static_cast<uint64_t>(n), failAfter_ - std::min(failAfter_, written.size())));
    written.append(s, static_cast<std::size_t>(room));
    return room;
  }
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    if (off == 0 && dir == std::ios_base::cur) return pos_type(static_cast<off_type>(base_ + written.size()));
    return pos_type(off_type(-1));
  }

private:
  uint64_t base_;
  uint64_t failAfter_;
};

TEST(MDFDataGroupBase, DataListLinksAndOffsetsBeyondFourGibibytesStayWhole) {
  const uint64_t base = (5ull << 30) + 4;  // not aligned: the first block starts at base + 4
  FarStreamBuf buffer(base);
  std::ostream sink(&buffer);
  TestGroup group(nullptr, &sink, 1);
  group.setUpBase(12);
  // As if 2^32 - 1 records had gone before: the count goes on past 32 bits.
  group.getCGBlock().setCycleCount((1ull << 32) - 1);
  for (uint32_t i = 0; i < 3; ++i) {
    group.addTimeStamp(i);
    const uint8_t value[4] = {static_cast<uint8_t>(i), 0, 0, 0};
    group.appendRecordBytes(value, 4);
    group.countRecord();
  }
  // Two records went out (each reached the limit when the next began); the third is the tail.
  EXPECT_EQ(group.getRecords().writtenBlockCount(), 2u);
  int64_t position = static_cast<int64_t>(base + 4 + 2 * 40);
  const int64_t groupAt = position;
  group.calcFilePositions(position);
  std::ostringstream out;
  group.writeBlocks(out);
  const std::string bytes = out.str();
  const uint64_t dl = 64;  // relative to the group
  ASSERT_EQ(blockId(bytes, dl), "##DL");
  EXPECT_EQ(linkAt(bytes, 0, 2), static_cast<uint64_t>(groupAt) + dl);
  EXPECT_EQ(readU64(bytes, dl + 16), 4u) << "link count: next + 3 blocks";
  EXPECT_EQ(linkAt(bytes, dl, 1), base + 4);
  EXPECT_EQ(linkAt(bytes, dl, 2), base + 4 + 40);
  EXPECT_EQ(linkAt(bytes, dl, 3), static_cast<uint64_t>(groupAt) + dl + 40 + 16 * 3) << "tail DT behind the list";
  EXPECT_EQ(readU64(bytes, dl + 24 + 32 + 8), 0u);
  EXPECT_EQ(readU64(bytes, dl + 24 + 32 + 16), 12u);
  EXPECT_EQ(readU64(bytes, dl + 24 + 32 + 24), 24u);
  EXPECT_EQ(blockId(buffer.written, 4), "##DT");
  // The CG's cycle count: 64 bits behind its 24 header bytes, 6 links and the record id.
  const uint64_t cg = linkAt(bytes, 0, 1) - static_cast<uint64_t>(groupAt);
  ASSERT_EQ(blockId(bytes, cg), "##CG");
  EXPECT_EQ(readU64(bytes, cg + 24 + 6 * 8 + 8), (1ull << 32) + 2);
}

TEST(MDFDataGroupBase, AFailingOutputIsReportedAndNothingMoreIsWritten) {
  FarStreamBuf buffer(0, 50);
  std::ostream sink(&buffer);
  TestGroup group(nullptr, &sink, 16);
  group.setUpBase(16);
  for (uint32_t i = 0; i < 10; ++i) {
    group.addTimeStamp(i);
    group.appendZeroBytes(8);
    group.countRecord();
  }
  EXPECT_TRUE(group.hasWriteFailed());
  EXPECT_LE(buffer.written.size(), 50u);
  EXPECT_EQ(group.getCGBlock().getCycleCount(), 10u);
}

} // namespace mdf41test
