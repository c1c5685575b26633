// The raw Ethernet dump: frames of received, sent and MII records one after the other with
// nothing around them, empty frames, markers before and after the first frame, messages it
// does not take, and a mixed drive read back frame by frame by the independent reader
// (tests/support/ethrawread.py).
#include "formats/text/EthRawFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "WriterTestSupport.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/system/MarkerMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"
#include "support/TempDir.h"

namespace EthRawFileTest {

namespace {

using testsupport::TempDir;
using writertest::Events;
using writertest::kStamp;
using Bytes = std::vector<uint8_t>;

// Selects which message class frame() builds, so that a case table can list frames as plain data.
enum class Kind { Received, Sent, Mii };

// Wraps the bytes in the message class for the kind and hands it back through the base class, so
// callers pass any kind to the same write call. An empty vector gives first equal to last, which
// is how the tests make a frame of length zero.
std::unique_ptr<MessageBase> frame(Kind kind, uint64_t timeStamp, const Bytes& bytes) {
  const uint8_t* first = bytes.data();
  const uint8_t* last = bytes.data() + bytes.size();
  switch (kind) {
    case Kind::Received: return std::make_unique<EthernetTraceMessage_RX>(timeStamp, 0, ETHPROTO_RAW, first, last);
    case Kind::Sent: return std::make_unique<EthernetTraceMessage_TX>(timeStamp, 1, ETHPROTO_SPYMODE, first, last);
    case Kind::Mii: return std::make_unique<MIITraceMessage>(timeStamp, 0x1234, 2, 0, 1, 0, 0x5A, first, last);
  }
  // Reached only for a value outside the enum. Callers dereference the result unchecked, so a new
  // Kind needs its own case above.
  return nullptr;
}

// An Ethernet II frame of that length: destination, source, type and a payload counting up
// from a start value, so that a misplaced byte shows.
Bytes ethernetFrame(size_t length, uint8_t start, uint16_t type = 0x0800) {
  // The start value is also the last byte of both addresses, so frames with different starts
  // differ in their headers too. The type goes high byte first: 0x0800 becomes 08 00.
  Bytes bytes = {0x02, 0x00, 0x00, 0x00, 0x00, start, 0x02, 0x00, 0x00, 0x00, 0x01, start,
                 static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type)};
  while (bytes.size() < length) bytes.push_back(static_cast<uint8_t>(start + bytes.size()));
  // Matters only for lengths below 14, where the loop adds nothing and the header itself is cut:
  // length 5 keeps the first five destination bytes.
  bytes.resize(length);
  return bytes;
}

// Copies by range, not as a C string, so zero bytes inside a frame survive.
std::string asText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(EthRawFile, FramesOneAfterTheOther) {
  struct Case {
    const char* name;
    std::vector<std::pair<Kind, Bytes>> frames;
    std::string content;
  };
  const Bytes sixty = ethernetFrame(60, 0x10);
  const Bytes sixtyFour = ethernetFrame(64, 0x80);
  // The last case gives its expected string an explicit length of 2, since a plain literal would
  // end at the zero byte and lose it.
  const Case cases[] = {
      {"a received and a sent frame", {{Kind::Received, sixty}, {Kind::Sent, sixtyFour}},
       asText(sixty) + asText(sixtyFour)},
      {"an MII frame like any other", {{Kind::Mii, sixtyFour}, {Kind::Received, sixty}},
       asText(sixtyFour) + asText(sixty)},
      {"an empty frame adds nothing", {{Kind::Received, {}}, {Kind::Sent, {0xE6, 0x00}}, {Kind::Mii, {}}},
       std::string("\xE6\0", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    EthRawFile writer;
    Events events;
    writer.addListener(&events);
    ASSERT_TRUE(writer.open(dir.file("f.raw")));
    uint64_t t = kStamp;
    // Every frame takes the next time stamp, empty ones included, so after the loop the last one
    // used is t - 1.
    for (const auto& [kind, bytes] : c.frames) writer.write(*frame(kind, t++, bytes));
    EXPECT_EQ(writer.getFileSize(), c.content.size());
    ASSERT_TRUE(writer.close()) << writer.getLastError();
    EXPECT_EQ(testsupport::readFile(dir.file("f.raw")), c.content);
    // In the third case the first and last frames are both empty, so these two checks also show
    // that a frame without bytes still counts for the time range.
    EXPECT_EQ(writer.getFirstTimeStamp(), kStamp);
    EXPECT_EQ(writer.getLastTimeStamp(), t - 1);
    EXPECT_TRUE(events.seen.empty());
  }
}

TEST(EthRawFile, EmptyFirstFrameStartsTheFile) {
  TempDir dir;
  EthRawFile writer;
  Events events;
  writer.addListener(&events);
  ASSERT_TRUE(writer.open(dir.file("e.raw")));
  writer.write(*frame(Kind::Received, kStamp, {}));
  writer.write(MarkerMessage(4, kStamp + 1, kStamp + 1));  // the file has started: reported
  // An empty frame starts the file and sets its times, yet hasData() stays false because no byte
  // was written.
  EXPECT_FALSE(writer.hasData());
  EXPECT_EQ(writer.getFirstTimeStamp(), kStamp);
  EXPECT_EQ(writer.getLastTimeStamp(), kStamp);
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(events.seen, std::vector<std::string>{"marker 4"});
}

TEST(EthRawFile, MarkersAndOtherMessagesWriteNothing) {
  const Bytes bytes = ethernetFrame(20, 0x40);
  const std::string serialData = "serial";
  const auto* serialBytes = reinterpret_cast<const uint8_t*>(serialData.data());
  TempDir dir;
  EthRawFile writer;
  Events events;
  writer.addListener(&events);
  ASSERT_TRUE(writer.open(dir.file("m.raw")));
  writer.write(MarkerMessage(1, kStamp - 2, kStamp - 2));  // before the first frame: not reported
  // This and the next message are stamped before the first frame, so if either counted as a frame,
  // the first time stamp would come out as kStamp - 1.
  writer.write(SerialDataTraceMessage(kStamp - 1, 0, 0, 0, serialBytes, serialBytes + serialData.size()));
  writer.write(SystemMessage(SYSMSG_INFO, "text", kStamp - 1));
  writer.write(*frame(Kind::Sent, kStamp, bytes));
  writer.write(MarkerMessage(2, kStamp + 5, kStamp + 5));
  writer.write(MarkerMessage(0, kStamp + 6, kStamp + 6));
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(testsupport::readFile(dir.file("m.raw")), asText(bytes));
  EXPECT_EQ(events.seen, (std::vector<std::string>{"marker 2", "marker 0"}));
  EXPECT_EQ(writer.getFirstTimeStamp(), kStamp);
  EXPECT_EQ(writer.getLastTimeStamp(), kStamp);  // markers leave it
}

TEST(EthRawFile, OnlyMarkersLeaveAnEmptyFile) {
  TempDir dir;
  EthRawFile writer;
  Events events;
  writer.addListener(&events);
  ASSERT_TRUE(writer.open(dir.file("o.raw")));
  writer.write(MarkerMessage(1, kStamp, kStamp));
  EXPECT_FALSE(writer.hasData());
  ASSERT_TRUE(writer.close());
  EXPECT_TRUE(events.seen.empty());
  // With no frame written the first time stamp stays 0, although the marker carried kStamp.
  EXPECT_EQ(writer.getFirstTimeStamp(), 0u);
  // A further file starts over: its first marker is not reported either.
  ASSERT_TRUE(writer.open(dir.file("p.raw")));
  // This frame puts the writer into the started state. If open() did not reset that, marker 3 in
  // the next file would show up in events.
  writer.write(*frame(Kind::Mii, kStamp + 1, {1}));
  ASSERT_TRUE(writer.close());
  ASSERT_TRUE(writer.open(dir.file("q.raw")));
  writer.write(MarkerMessage(3, kStamp + 2, kStamp + 2));
  ASSERT_TRUE(writer.close());
  EXPECT_TRUE(events.seen.empty());
}

// Passes the frame lengths as extra arguments, for example " 60 64", because the file holds no
// boundaries from which a reader could split it.
std::vector<std::string> readWithPython(const TempDir& dir, const std::string& file, const std::vector<size_t>& lengths) {
  std::string lengthArgs;
  for (const size_t length : lengths) lengthArgs += " " + std::to_string(length);
  return writertest::readWithPython(dir, KRNX_ETHRAWREAD_SCRIPT, file, lengthArgs);
}

// Two lower-case digits per byte for the half-open range from..to, so 0xE6 gives "e6" and an empty
// range gives an empty string. The caller keeps to within the vector.
std::string hexOf(const Bytes& bytes, size_t from, size_t to) {
  static const char* const kDigits = "0123456789abcdef";
  std::string hex;
  for (size_t i = from; i < to; ++i) {
    hex.push_back(kDigits[bytes[i] >> 4]);
    hex.push_back(kDigits[bytes[i] & 15]);
  }
  return hex;
}

// Needs six bytes from the given position, so it is called only for frames of at least 14 bytes.
std::string macOf(const Bytes& bytes, size_t at) {
  std::string mac;
  for (size_t i = at; i < at + 6; ++i) mac += (i == at ? "" : ":") + hexOf(bytes, i, i + 1);
  return mac;
}

TEST(EthRawFile, MixedDriveReadsBackFrameByFrame) {
  // A fixed seed makes the generator yield the same numbers on each run, and the trace shows it
  // when a check fails.
  const uint32_t seed = 20260603;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  TempDir dir;
  EthRawFile writer;
  const std::string file = dir.file("drive.raw");
  ASSERT_TRUE(writer.open(file));
  std::vector<size_t> lengths;
  std::vector<std::string> expected;
  uint64_t t = kStamp;
  for (int i = 0; i < 2000; ++i) {
    t += 1 + random() % 5000;
    const uint32_t pick = random() % 100;
    if (pick < 3) {
      writer.write(MarkerMessage(static_cast<uint16_t>(i), t, t));
      continue;
    }
    // Picks 0 to 2 were markers, which leaves 47 in 100 received, 30 sent and 20 MII.
    const Kind kind = pick < 50 ? Kind::Received : pick < 80 ? Kind::Sent : Kind::Mii;
    // About one frame in twenty is shorter than a header, 0 to 13 bytes; the others run from 14 to
    // 1513.
    const size_t length = random() % 20 == 0 ? random() % 14 : 14 + random() % 1500;
    Bytes bytes = ethernetFrame(length, static_cast<uint8_t>(random()), random() % 2 == 0 ? 0x0800 : 0x86DD);
    // Random payload replaces the counting one from byte 14 on, leaving addresses and type intact.
    // Shorter frames skip the loop.
    for (size_t k = 14; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(random());
    writer.write(*frame(kind, t, bytes));
    // Frames are numbered from 0 by the lengths stored so far, not by i, because markers take up
    // loop turns without adding a frame.
    const std::string n = std::to_string(lengths.size());
    if (length >= 14) {
      expected.push_back("frame " + n + " " + std::to_string(length) + " " + macOf(bytes, 0) + " " + macOf(bytes, 6) +
                         " " + hexOf(bytes, 12, 14) + " " + hexOf(bytes, 0, length));
    } else {
      // Too short for a header, so dashes stand for both addresses and the type. At length 0 the
      // line ends in a blank after the third dash.
      expected.push_back("frame " + n + " " + std::to_string(length) + " - - - " + hexOf(bytes, 0, length));
    }
    lengths.push_back(length);
  }
  ASSERT_TRUE(writer.close()) << writer.getLastError();
  EXPECT_EQ(readWithPython(dir, file, lengths), expected);
}

}  // namespace

}  // namespace EthRawFileTest
