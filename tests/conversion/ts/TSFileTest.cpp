/*
 * Checks what a stream writer takes out of its channel and when: packet sizes, leftovers between
 * records, noise inside a stream, closing and reopening, and closing without data. The streams are
 * built from a Program, cut into records of known size and written through a StreamConversion, so
 * the record that delivers a given byte can be calculated. The expected file sizes, time stamps
 * and leftovers come from that arithmetic, which means that changing a width, a frame count or the
 * framing changes them too.
 */
#include "conversion/ts/TSFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <set>
#include <string>

#include "StreamConversion.h"
#include "TsTestStreams.h"
#include "support/TempDir.h"

namespace TSFileTest {

using testsupport::TempDir;
using tstest::Bytes;

// Bytes of a stream channel that hold no marker.
Bytes noise(size_t n) {
  Bytes b(n);
  // Values run from 0x11 to 0xD8 (17 + 199 = 216), so neither the marker 0xFD nor a zero byte
  // occurs.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0x11 + i % 200);
  return b;
}

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::vector<size_t> numbers(size_t from, size_t to) {
  std::vector<size_t> n(to - from);
  std::iota(n.begin(), n.end(), from);
  return n;
}

TEST(TSFile, WritesTheTransportPacketsOfItsChannel) {
  // packetSize leaves out the marker; gap is the number of zero bytes after each packet, lead the
  // number of noise bytes ahead of the first marker.
  struct Case {
    const char* name;
    size_t packetSize;
    uint8_t width;
    size_t gap;
    size_t lead;
    size_t framesPerRecord;
  };
  const Case cases[] = {
      {"188-byte packets", 188, 4, 0, 0, 100},
      {"196-byte packets give their last 188 bytes", 196, 8, 0, 0, 64},
      {"206-byte packets give their last 188 bytes", 206, 12, 0, 0, 50},
      {"bytes before the first marker and zero bytes between packets", 188, 4, 3, 500, 77},
      {"one byte per frame, each packet over many records", 188, 1, 0, 0, 100},
      {"many packets in one record", 188, 40, 0, 0, 1000},
  };
  const tstest::Program program{0x0100, 40, 90000, 0x30};
  const std::vector<Bytes> packets = tstest::programPackets(program);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    tstest::StreamConversion conversion(dir.str());
    const Bytes stream = tstest::frameStream(packets, c.packetSize, c.gap, noise(c.lead));
    const auto records = tstest::interleave({{0x21, c.width, stream}}, c.framesPerRecord, 1'000'000, 1000);
    conversion.writeAll(records);

    ASSERT_EQ(conversion.announcements.size(), 1u);
    TSFile& writer = *conversion.announcements[0].writer;
    EXPECT_TRUE(writer.hasData());
    // The packet's time is that of the record that delivered its last byte.
    const size_t lastByteOfFirstPacket = c.lead + c.packetSize;
    // The marker sits at offset lead, so the packet's last byte is at lead + packetSize. With lead
    // 500, size 188 and 77 * 4 = 308 bytes a record that is offset 688, in record 2, which gives
    // 1'002'000. This can be earlier than the record that leads to the writer's announcement, so
    // arrival times must be kept while the channel is undecided.
    EXPECT_EQ(writer.getFirstTimeStamp(), 1'000'000 + 1000 * (lastByteOfFirstPacket / (c.framesPerRecord * c.width)));
    EXPECT_EQ(writer.getLastTimeStamp(), 1'000'000 + 1000 * (records.size() - 1));
    // Nothing of the channel is left behind: the packets went to the file.
    EXPECT_LE(conversion.channel(0x21)->data.size(), c.packetSize);
    ASSERT_TRUE(conversion.closeAll());

    const std::string file = conversion.fileOf(0x21);
    EXPECT_EQ(testsupport::readFile(file), text(tstest::concat(packets)));

    int status = 0;
    EXPECT_EQ(tstest::readWithPython(file, &status), tstest::readerLines(program, numbers(0, 40)));
    EXPECT_EQ(status, 0);
    bool found = false;
    std::string errors;
    const auto probed = tstest::readWithProbe(file, &found, &errors);
    if (found) {
      EXPECT_EQ(probed, tstest::probeLines(program, numbers(0, 40)));
      EXPECT_EQ(errors, "");
    }
  }
}

TEST(TSFile, AnIncompletePacketWaitsWithItsMarkerForTheNextRecord) {
  TempDir dir;
  tstest::StreamConversion conversion(dir.str());
  const tstest::Program program{0x0100, 20, 90000, 0x41};
  const Bytes stream = tstest::frameStream(tstest::programPackets(program), 188, 0);
  // 40 bytes of the channel per record: packet boundaries fall inside records.
  const auto records = tstest::interleave({{0x21, 4, stream}}, 10, 1000, 10);
  size_t delivered = 0;
  for (const auto& record : records) {
    conversion.write(record);
    // The stream has 22 * 189 = 4158 bytes, but the last record is padded to whole frames, so the
    // count is capped at the stream's size.
    delivered = std::min(stream.size(), delivered + 40);
    // The analyser takes the stream for packets once it has seen six markers in a row.
    const size_t complete = delivered >= 5 * 189 + 1 ? delivered / 189 : 0;
    if (complete == 0) {
      EXPECT_TRUE(conversion.announcements.empty()) << delivered;
      continue;
    }
    ASSERT_EQ(conversion.announcements.size(), 1u);
    // Six markers need 946 bytes, first reached with 960 delivered. Five packets are complete
    // then: the file has 5 * 188 = 940 bytes and 960 - 945 = 15 bytes wait in the channel,
    // beginning with the sixth marker.
    EXPECT_EQ(conversion.announcements[0].writer->getFileSize(), 188 * complete) << delivered;
    const Bytes& rest = conversion.channel(0x21)->data;
    // After the last record, padding zeros follow the last packet, so the leftover is not
    // predicted there.
    if (delivered < stream.size()) {
      ASSERT_EQ(rest.size(), delivered - 189 * complete) << delivered;
      if (!rest.empty()) {
        EXPECT_EQ(rest[0], 0xFD) << delivered;
      }
    }
  }
  ASSERT_TRUE(conversion.closeAll());
  const Bytes all = tstest::concat(tstest::programPackets(program));
  EXPECT_EQ(testsupport::readFile(conversion.fileOf(0x21)), std::string(all.begin(), all.end()));
}

// The noise goes in between two packets, so every packet must still reach the file and the
// continuity counters run on without a jump.
TEST(TSFile, BytesWithoutAMarkerAreDroppedAndTheStreamGoesOn) {
  TempDir dir;
  tstest::StreamConversion conversion(dir.str());
  const tstest::Program program{0x0100, 40, 90000, 0x52};
  const std::vector<Bytes> packets = tstest::programPackets(program);
  const std::vector<Bytes> before(packets.begin(), packets.begin() + 22);
  const std::vector<Bytes> after(packets.begin() + 22, packets.end());
  Bytes stream = tstest::frameStream(before, 188, 0);
  const size_t noiseStart = stream.size();
  const Bytes between = noise(2000);
  stream.insert(stream.end(), between.begin(), between.end());
  const size_t noiseEnd = stream.size();
  const Bytes rest = tstest::frameStream(after, 188, 0);
  stream.insert(stream.end(), rest.begin(), rest.end());

  const auto records = tstest::interleave({{0x21, 4, stream}}, 25, 1000, 10);
  size_t delivered = 0;
  size_t mostKept = 0;
  bool emptied = false;
  for (const auto& record : records) {
    conversion.write(record);
    const size_t start = delivered;
    // A record holds 25 frames of 4 bytes. Only records lying wholly inside the noise are judged,
    // since the ones at its edges also carry packet bytes.
    delivered += 100;
    if (start >= noiseStart && delivered <= noiseEnd) {
      // Once a packet's worth of them is there, unmarked bytes are searched and dropped.
      const size_t kept = conversion.channel(0x21)->data.size();
      mostKept = std::max(mostKept, kept);
      // The record in which the noise starts brings 42 bytes of it. The next makes 142, still less
      // than a packet, and the one after that 242, enough for the search that empties the buffer.
      emptied = emptied || kept == 0;
    }
  }
  EXPECT_LT(mostKept, 188u);
  EXPECT_TRUE(emptied);
  ASSERT_TRUE(conversion.closeAll());
  EXPECT_EQ(testsupport::readFile(conversion.fileOf(0x21)), text(tstest::concat(packets)));
  int status = 0;
  EXPECT_EQ(tstest::readWithPython(conversion.fileOf(0x21), &status), tstest::readerLines(program, numbers(0, 40)));
}

// One writer fills two files in turn, with a third of the records arriving while it is closed. It
// keeps receiving those messages, so the test shows that they stay in the channel and that both
// files joined give the stream without a gap or repeat.
TEST(TSFile, PacketsWaitWhileClosedAndANewFileStartsAtItsFirstPacket) {
  TempDir dir;
  tstest::StreamConversion conversion(dir.str());
  const tstest::Program program{0x0100, 60, 90000, 0x63};
  const std::vector<Bytes> packets = tstest::programPackets(program);
  const auto records = tstest::interleave({{0x21, 4, tstest::frameStream(packets, 188, 0)}}, 50, 5000, 100);
  const size_t third = records.size() / 3;
  for (size_t i = 0; i < third; ++i) conversion.write(records[i]);
  ASSERT_EQ(conversion.announcements.size(), 1u);
  TSFile& writer = *conversion.announcements[0].writer;
  ASSERT_TRUE(writer.close());
  // Closed: nothing is taken out of the channel, nothing is lost.
  for (size_t i = third; i < 2 * third; ++i) conversion.write(records[i]);
  const std::string second = dir.file("second.ts");
  ASSERT_TRUE(writer.open(second));
  for (size_t i = 2 * third; i < records.size(); ++i) conversion.write(records[i]);
  ASSERT_TRUE(writer.close());

  const std::string first = testsupport::readFile(conversion.fileOf(0x21));
  const std::string rest = testsupport::readFile(second);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(rest.empty());
  const Bytes all = tstest::concat(packets);
  EXPECT_EQ(first + rest, std::string(all.begin(), all.end()));
  // The second file's first packet was delivered while the writer was closed.
  const size_t firstPacketOfSecond = first.size() / 188;
  const size_t lastByte = firstPacketOfSecond * 189 + 188;
  // 19 records of 200 bytes hold 20 whole packets, so packet 20 opens the second file. Its last
  // byte is at 20 * 189 + 188 = 3968, in record 19, which gives 5000 + 1900 = 6900, well before
  // the reopening at record 38.
  EXPECT_EQ(writer.getFirstTimeStamp(), 5000 + 100 * (lastByte / 200));
  EXPECT_LT(writer.getFirstTimeStamp(), 5000 + 100 * (2 * third));
  EXPECT_EQ(writer.getLastTimeStamp(), 5000 + 100 * (records.size() - 1));
}

// Size and both times must be zero in either case. On disk the two differ: the creator leaves
// nothing, the stream writer an empty file.
TEST(TSFile, ClosingWithoutDataLeavesNothingToName) {
  struct Case {
    const char* name;
    bool creator;
    std::set<std::string> files;
  };
  const Case cases[] = {
      // The creator writes no file of its own, so its wrapper never produces one.
      {"creator", true, {}},
      // The wrapper removes an output that has no data.
      {"stream writer", false, {"out.ts"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::unique_ptr<ostrelin::IConversionFile> writer;
    if (c.creator) {
      writer.reset(createDynamicTSFileCreator());
    } else {
      writer = std::make_unique<TSFile>(std::make_shared<StreamingDataAnalyser>(), 0x21);
    }
    ASSERT_TRUE(writer->open(dir.file("out.ts")));
    EXPECT_FALSE(writer->hasData());
    EXPECT_TRUE(writer->close());
    EXPECT_FALSE(writer->hasData());
    EXPECT_EQ(writer->getFileSize(), 0u);
    EXPECT_EQ(writer->getFirstTimeStamp(), 0u);
    EXPECT_EQ(writer->getLastTimeStamp(), 0u);
    EXPECT_EQ(testsupport::treeOf(dir.path()), c.files);
    for (const std::string& f : c.files) EXPECT_EQ(testsupport::readFile(dir.path() / f), "");
  }
}

}  // namespace TSFileTest
