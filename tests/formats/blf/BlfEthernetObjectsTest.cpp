#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BlfObjectsTestSupport.h"
#include "conversion/text/EthernetConversionFilter.h"
#include "formats/blf/BLFFile.h"
#include "messages/buslevel/PhyStatusExtMessage.h"
#include "messages/buslevel/PhyStatusMessage.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "support/TempDir.h"

// Ethernet spy frames, MII frames and PHY status records as BLF objects: the frames as tshark
// reads them back, and every object (frames, receive errors, link status, signal quality)
// compared field by field with the format's layout through the independent object dump.
namespace BlfEthernetObjectsTest {

using blfobjtest::Bytes;
using blfobjtest::Events;
using blfobjtest::kStart;
using blfobjtest::Messages;
using blfobjtest::Object;

constexpr uint64_t at(uint64_t units) { return kStart + units * 10; }
constexpr int32_t kEthernetBus = 6;

// A frame: destination, source, then either the type or a VLAN tag and the type, then payload.
Bytes frame(uint8_t source, uint16_t type, size_t payload, int vlanTci = -1) {
  Bytes f = {0x02, 0, 0, 0, 0, 0x01, 0x02, 0, 0, 0, 0, source};
  if (vlanTci >= 0) f.insert(f.end(), {0x81, 0x00, static_cast<uint8_t>(vlanTci >> 8), static_cast<uint8_t>(vlanTci)});
  f.insert(f.end(), {static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type)});
  for (size_t i = 0; i < payload; ++i) f.push_back(static_cast<uint8_t>(i * 7 + source));
  return f;
}

std::unique_ptr<MessageBase> spy(uint64_t t, bool sent, uint8_t channel, ethernetproto_t mode, const Bytes& f) {
  if (sent) return std::make_unique<EthernetTraceMessage_TX>(t, channel, mode, f.data(), f.data() + f.size());
  return std::make_unique<EthernetTraceMessage_RX>(t, channel, mode, f.data(), f.data() + f.size());
}

std::unique_ptr<MessageBase> mii(uint64_t t, uint8_t channel, bool sent, uint8_t status, const Bytes& f) {
  return std::make_unique<MIITraceMessage>(t, 0, channel, MIITraceMessage::MII_Standard, sent ? 1 : 0, 0, status,
                                           f.data(), f.data() + f.size());
}

// Link bit 15 of register 23 (PHY type 1) and the raw signal quality in its bits 5-7.
std::unique_ptr<MessageBase> phy(uint64_t t, uint8_t channel, bool up, int rawQuality) {
  std::vector<PhyStatusMessage::RegisterValue> registers;
  if (rawQuality >= 0) {
    registers.push_back({23, static_cast<uint16_t>((up ? 0x8000 : 0) | (rawQuality << 5))});
  } else {
    registers.push_back({1, static_cast<uint16_t>(up ? 0x0004 : 0)});
  }
  return std::make_unique<PhyStatusMessage>(kEthernetBus, channel, PHY_TYPE_TJA1100, registers, t);
}

std::unique_ptr<MessageBase> phyExt(uint64_t t, uint8_t channel, bool up) {
  return std::make_unique<PhyStatusExtMessage>(
      kEthernetBus, channel, PHY_TYPE_KSZ9031RNX,
      std::vector<PhyStatusExtMessage::Entry>{{0, 0, 1, static_cast<uint16_t>(up ? 0x0004 : 0)}}, t);
}

// ---- objects at the offsets of the format's layout

Object frameObject(uint64_t time, uint16_t channel, uint16_t direction, const Bytes& f) {
  const bool vlan = f[12] == 0x81 && f[13] == 0x00;
  const size_t header = vlan ? 18 : 14;
  Object o(71, 1, time, 64);
  o.bytes(32, Bytes(f.begin() + 6, f.begin() + 12)).u16(38, channel).bytes(40, Bytes(f.begin(), f.begin() + 6));
  o.u16(46, direction).u16(48, (f[header - 2] << 8) | f[header - 1]);
  if (vlan) o.u16(50, 0x8100).u16(52, (f[14] << 8) | f[15]);
  return o.u16(54, f.size() - header).data(Bytes(f.begin() + header, f.end()));
}

Object receiveError(uint64_t time, uint16_t channel, uint16_t direction, uint32_t error, const Bytes& f) {
  Object o(102, 1, time, 52);
  return o.u16(32, 18).u16(34, channel).u16(36, direction).u16(44, f.size()).u32(48, error).data(f);
}

Object linkStatus(uint64_t time, uint16_t channel, uint8_t status) {
  return Object(103, 1, time, 48).u16(32, channel).u16(34, 1).u8(36, status);
}

Object signalQuality(uint64_t time, uint16_t channel, uint16_t quality) {
  return Object(114, 1, time, 104).u16(32, channel).u16(96, quality);
}

struct Case {
  const char* name;
  Messages messages;
  std::vector<Object> objects;
  std::vector<std::string> events;
};

template <class... M>
Messages messages(M&&... m) {
  Messages out;
  (out.push_back(std::forward<M>(m)), ...);
  return out;
}

std::vector<Case> cases() {
  std::vector<Case> all;
  const Bytes plain = frame(0x0A, 0x0800, 46);
  const Bytes tagged = frame(0x0B, 0x86DD, 20, 0x6064);
  const Bytes tagOnly = frame(0x0C, 0x88F7, 0, 0x0005);
  all.push_back({"SpyFramesWithAndWithoutVlanTag",
                 messages(spy(at(1), false, 0, ETHPROTO_SPYMODE, plain), spy(at(2), true, 4, ETHPROTO_MII, tagged),
                          spy(at(3), false, 255, ETHPROTO_SPYMODE, tagOnly)),
                 {frameObject(1, 1, 0, plain), frameObject(2, 5, 1, tagged), frameObject(3, 256, 0, tagOnly)},
                 {}});
  // Only spy channels hold whole frames; a frame must hold its MAC header, a tagged one its tag.
  all.push_back({"FramesABlfFrameCannotHoldAreReported",
                 messages(spy(at(1), false, 0, ETHPROTO_RAW, plain), spy(at(2), false, 0, ETHPROTO_UDPSERVER, plain),
                          spy(at(3), true, 0, ETHPROTO_SPYMODE, Bytes(plain.begin(), plain.begin() + 13)),
                          spy(at(4), false, 0, ETHPROTO_SPYMODE, Bytes(tagged.begin(), tagged.begin() + 17)),
                          mii(at(5), 0, false, 0, Bytes(tagged.begin(), tagged.begin() + 17)),
                          spy(at(6), false, 0, ETHPROTO_SPYMODE, frame(1, 0x0800, 0x10000))),
                 // The MII frame's channel first learns that its signal quality is unknown.
                 {signalQuality(5, 1, 6)},
                 {"invalid BLF 10", "invalid BLF 20", "invalid BLF 30", "invalid BLF 40", "invalid BLF 50",
                  "invalid BLF 60"}});
  // MII frames: the channel's first one says its signal quality is unknown; a short frame or
  // one received with a CRC error is a receive error with all its bytes.
  {
    const Bytes shortFrame = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const Bytes five = {9, 8, 7, 6, 5};
    all.push_back({"MiiFramesAndReceiveErrors",
                   messages(mii(at(1), 0, false, 0, plain), mii(at(2), 0, true, 0, tagged),
                            mii(at(3), 0, true, 1, plain), mii(at(4), 0, false, 0, shortFrame),
                            mii(at(5), 3, false, 0x40, five), mii(at(6), 3, true, 0, Bytes{})),
                   {signalQuality(1, 1, 6), frameObject(1, 1, 0, plain), frameObject(2, 1, 1, tagged),
                    receiveError(3, 1, 1, 3, plain), receiveError(4, 1, 0, 1, shortFrame), signalQuality(5, 4, 6),
                    receiveError(5, 4, 0, 1, five), receiveError(6, 4, 1, 1, Bytes{})},
                   {}});
  }
  // PHY status: link and signal quality changes only. A channel's first known quality is
  // preceded by "unknown", 1 µs earlier when something was written before, else at the same
  // time; a record without a quality leaves the channel's quality unknown to the MII frames.
  all.push_back({"PhyStatusChanges",
                 messages(spy(at(100), false, 7, ETHPROTO_SPYMODE, plain), phy(at(500), 0, true, 5),
                          phy(at(600), 0, true, 5), phy(at(700), 0, true, 7), phy(at(800), 0, false, 0),
                          phy(at(800), 1, true, 1), phy(at(900), 2, true, -1), mii(at(901), 2, false, 0, plain),
                          phyExt(at(950), 0, false), phyExt(at(960), 0, true), phyExt(at(970), 3, false),
                          phy(at(980), 3, true, 6)),
                 {frameObject(100, 8, 0, plain), linkStatus(500, 1, 2), signalQuality(499, 1, 6),
                  signalQuality(500, 1, 3), signalQuality(700, 1, 5), linkStatus(800, 1, 1), signalQuality(800, 1, 0),
                  linkStatus(800, 2, 2), signalQuality(800, 2, 6), signalQuality(800, 2, 1), linkStatus(900, 3, 2),
                  signalQuality(901, 3, 6), frameObject(901, 3, 0, plain), linkStatus(960, 1, 2),
                  linkStatus(970, 4, 1), linkStatus(980, 4, 2), signalQuality(979, 4, 6), signalQuality(980, 4, 4)},
                 {}});
  return all;
}

class EthernetObjects : public ::testing::Test {
 protected:
  std::vector<std::string> write(BLFFile& writer, const Messages& messages) {
    const std::string path = dir_.file("ethernet.blf");
    blfobjtest::writeFile(writer, path, messages);
    return blfobjtest::readObjects(dir_, path);
  }
  testsupport::TempDir dir_;
};

TEST_F(EthernetObjects, RecordsBecomeTheirObjects) {
  for (Case& c : cases()) {
    SCOPED_TRACE(c.name);
    BLFFile writer;
    Events events;
    writer.addListener(&events);
    EXPECT_EQ(write(writer, c.messages), blfobjtest::linesOf(c.objects));
    EXPECT_EQ(events.seen, c.events);
  }
}

// tshark reads the frames back as they were recorded: bytes (a VLAN tag put back in its
// place), one interface per channel, direction and time.
TEST_F(EthernetObjects, TsharkReadsTheFrames) {
  if (!testsupport::haveProgram("tshark")) GTEST_SKIP() << "tshark is not installed";
  const Bytes plain = frame(0x0A, 0x0800, 46);
  const Bytes tagged = frame(0x0B, 0x86DD, 100, 0x6064);
  const Bytes small = frame(0x0C, 0x0806, 28);
  Messages in = messages(spy(at(12345), false, 0, ETHPROTO_SPYMODE, plain),
                         spy(at(12346) + 7, true, 1, ETHPROTO_MII, tagged), mii(at(20000), 2, false, 0, small),
                         mii(at(30000) + 3, 2, true, 0, plain), mii(at(30001), 2, true, 4, plain),
                         spy(at(40000), false, 0, ETHPROTO_RAW, plain));
  BLFFile writer;
  const std::string path = dir_.file("frames.blf");
  blfobjtest::writeFile(writer, path, in);
  auto line = [](uint64_t t, const char* interfaceName, int direction, const Bytes& f) {
    char time[48];
    std::snprintf(time, sizeof time, "%llu.%06llu000", static_cast<unsigned long long>(t / 1000000),
                  static_cast<unsigned long long>(t % 1000000));
    std::string hex;
    for (const uint8_t b : f) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", b);
      hex += two;
    }
    return std::string(time) + " " + interfaceName + " " + std::to_string(direction) + " " + hex;
  };
  // Object times have 10 µs steps.
  EXPECT_EQ(blfobjtest::readFramesWithTshark(dir_, path),
            (std::vector<std::string>{line(at(12345), "ETH-1", 1, plain), line(at(12346), "ETH-2", 0, tagged),
                                      line(at(20000), "ETH-3", 1, small), line(at(30000), "ETH-3", 0, plain)}));
}

// The conversion set's filter decides on spy frames; it is not asked about MII frames.
TEST_F(EthernetObjects, FilterPassesOnlyListedSpyFrames) {
  const Bytes listed = frame(0x0A, 0x0800, 46);
  const Bytes other = frame(0x0B, 0x0800, 46);
  EthernetConversionFilter filter;
  filter.addSourceMac("02:00:00:00:00:0a");
  BLFFile writer;
  Events events;
  writer.addListener(&events);
  writer.setEthernetFilters(filter);
  Messages in = messages(spy(at(1), false, 0, ETHPROTO_SPYMODE, listed), spy(at(2), true, 0, ETHPROTO_SPYMODE, other),
                         mii(at(3), 1, false, 0, other));
  EXPECT_EQ(write(writer, in), blfobjtest::linesOf({frameObject(1, 1, 0, listed), signalQuality(3, 2, 6),
                                                    frameObject(3, 2, 0, other)}));
  EXPECT_TRUE(events.seen.empty());
}

}  // namespace BlfEthernetObjectsTest
