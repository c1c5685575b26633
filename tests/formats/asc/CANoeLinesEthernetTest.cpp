// ASC lines of Ethernet and MII frames, PHY status and MOST25 records, against lines written out
// by hand from the line layouts; the per-channel memories of link state, signal quality and
// MOST25 ring status are checked through written files. Records are built byte by byte and
// decoded by the message factory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AscLinesTestSupport.h"
#include "formats/text/MostTestMessages.h"
#include "support/TempDir.h"

namespace CANoeLinesEthernetTest {

using asclines::Bytes;
using asclines::kAt1500ms;

Bytes counting(size_t n, uint8_t first = 0) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

// Channel, capture kind, frame.
std::unique_ptr<MessageBase> ethernet(uint16_t id, uint64_t t, uint8_t channel, uint8_t kind, const Bytes& frame) {
  Bytes p{channel, kind};
  p.insert(p.end(), frame.begin(), frame.end());
  return asclines::decoded(id, t, p);
}

// An Ethernet record of capture kind MII: channel, kind 8, 3 reserved, PHY status, count, frame.
std::unique_ptr<MessageBase> ethernetMii(uint64_t t, uint8_t channel, const Bytes& frame) {
  Bytes p{channel, 8, 0, 0, 0, 0};
  asclines::put16(p, static_cast<uint16_t>(frame.size()));
  p.insert(p.end(), frame.begin(), frame.end());
  return asclines::decoded(MSGID_ETHERNET_RX, t, p);
}

std::string repeated(const std::string& text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

// nTS, channel, frame kind, direction, quality, 3 reserved, status, count, frame.
std::unique_ptr<MessageBase> mii(uint64_t t, uint8_t channel, uint8_t direction, uint8_t status, const Bytes& frame) {
  Bytes p;
  asclines::put16(p, 0);
  p.insert(p.end(), {channel, 0, direction, 0, 0, 0, 0, status});
  asclines::put16(p, static_cast<uint16_t>(frame.size()));
  p.insert(p.end(), frame.begin(), frame.end());
  return asclines::decoded(MSGID_MII, t, p);
}

struct Reg {
  uint16_t reg;
  uint16_t value;
};

// Bus type, channel, pair count, PHY type, pairs.
std::unique_ptr<MessageBase> phy(uint64_t t, uint8_t channel, uint8_t phyType, const std::vector<Reg>& regs) {
  Bytes p{6, channel, static_cast<uint8_t>(regs.size()), phyType};
  for (const Reg& r : regs) {
    asclines::put16(p, r.reg);
    asclines::put16(p, r.value);
  }
  return asclines::decoded(MSGID_PHY_STATUS, t, p);
}

// Bus type, channel, PHY type, reserved, count, entries (first word, device, register, value),
// reserved.
std::unique_ptr<MessageBase> phyExt(uint64_t t, uint8_t channel, uint16_t phyType, uint16_t device, const Reg& reg) {
  Bytes p{6, channel};
  asclines::put16(p, phyType);
  asclines::put16(p, 0);
  asclines::put16(p, 1);
  for (const uint16_t v : {uint16_t{0}, device, reg.reg, reg.value}) asclines::put16(p, v);
  p.insert(p.end(), {0, 0, 0, 0});
  return asclines::decoded(MSGID_PHY_STATUS_EXT, t, p);
}

// Register 23 of a PHY of type 1: link bit 15, raw signal quality in bits 5 to 7.
constexpr uint16_t reg23(bool up, unsigned rawSqi) { return static_cast<uint16_t>((up ? 0x8000 : 0) | rawSqi << 5); }

std::string busStatistic(const char* time, unsigned channel, unsigned sqi) {
  char head[64];
  std::snprintf(head, sizeof head, "%s ETH %3u BUSSTATISTIC ", time, channel);
  return head + std::string("HwRxPkts:0 HwTxPkts:0 HwRxError:0 HwTxError:0 HwRxBytes:0 HwTxBytes:0 HwRxNoBuffer:0 "
                            "HwSQIValue:") +
         std::to_string(sqi);
}

TEST(CANoeLinesEthernet, FrameLines) {
  const Bytes withCrc = [] {
    Bytes b = counting(16);
    b.insert(b.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    return b;
  }();
  const struct {
    const char* name;
    std::unique_ptr<MessageBase> record;
    std::string text;
  } cases[] = {
      {"ReceivedInSpyMode", ethernet(MSGID_ETHERNET_RX, kAt1500ms, 0, 5, counting(16)),
       "   1.500000 ETH   1 Rx  10:000102030405060708090A0B0C0D0E0F"},
      {"SentOnTheLastChannel", ethernet(MSGID_ETHERNET_TX, kAt1500ms, 255, 5, Bytes(300, 0xAB)),
       "   1.500000 ETH 256 Tx 12C:" + repeated("AB", 300)},
      {"ReceivedInMiiCaptureMode", ethernetMii(kAt1500ms, 7, counting(2, 0xF0)), "   1.500000 ETH   8 Rx   2:F0F1"},
      {"MiiFrameOf10BytesIsCutShort", mii(kAt1500ms, 0, 0, 0, counting(10, 0x00)),
       "   1.500000 ETH   1 RxEr 1 00000000   A:00010203040506070809"},
      {"MiiFrameOf13BytesIsCutShort", mii(kAt1500ms, 0, 0, 0, counting(13)),
       "   1.500000 ETH   1 RxEr 1 00000000   D:000102030405060708090A0B0C"},
      {"MiiFrameWithWrongCrcShowsItsLastFourBytes", mii(kAt1500ms, 3, 1, 1, withCrc),
       "   1.500000 ETH   4 TxEr 4 DEADBEEF  14:000102030405060708090A0B0C0D0E0FDEADBEEF"},
      {"FirstMiiFrameOfAChannelBringsUnknownSignalQuality", mii(kAt1500ms, 0, 0, 0, counting(14)),
       busStatistic("   1.500000", 1, 6) + "\n   1.500000 ETH   1 Rx   E:000102030405060708090A0B0C0D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(asclines::writerFromBegin()->formatLine(*c.record), c.text);
  }
}

TEST(CANoeLinesEthernet, OnlyTheFirstMiiFrameOfAChannelBringsAStatisticLine) {
  auto writer = asclines::writerFromBegin();
  EXPECT_EQ(asclines::splitLines(writer->formatLine(*mii(kAt1500ms, 0, 0, 0, counting(14)))).size(), 2U);
  EXPECT_EQ(writer->formatLine(*mii(kAt1500ms, 0, 1, 0, counting(14))),
            "   1.500000 ETH   1 Tx   E:000102030405060708090A0B0C0D");
  EXPECT_EQ(asclines::splitLines(writer->formatLine(*mii(kAt1500ms, 1, 0, 0, counting(14)))).size(), 2U);
}

TEST(CANoeLinesEthernet, PhyStatusLines) {
  const struct {
    const char* name;
    std::unique_ptr<MessageBase> record;
    std::vector<std::string> lines;
  } cases[] = {
      {"LinkUpWithSignalQuality",  // raw 5 is class 3
       phy(kAt1500ms, 0, 1, {{23, reg23(true, 5)}}),
       {"   1.500000 ETH   1 STAT Link:Link_up", busStatistic("   1.499999", 1, 6), busStatistic("   1.500000", 1, 3)}},
      {"LinkDownWithoutSignalQuality", phy(kAt1500ms, 1, 2, {{1, 0x0000}}), {"   1.500000 ETH   2 STAT Link:Link_down"}},
      {"LinkBitOfRegister1ForOtherPhys", phy(kAt1500ms, 1, 2, {{1, 0x0004}, {23, 0x0000}}),
       {"   1.500000 ETH   2 STAT Link:Link_up", busStatistic("   1.499999", 2, 6), busStatistic("   1.500000", 2, 0)}},
      {"Type1WithoutRegister23FallsBackToRegister1", phy(kAt1500ms, 1, 1, {{1, 0x0004}}),
       {"   1.500000 ETH   2 STAT Link:Link_up"}},
      {"UnknownLinkWithSignalQuality", phy(kAt1500ms, 0, 2, {{23, reg23(false, 7)}}),
       {busStatistic("   1.499999", 1, 6), busStatistic("   1.500000", 1, 5)}},
      {"NothingKnown", phy(kAt1500ms, 0, 2, {}), {}},
      {"ExtendedRecordLinkUp", phyExt(kAt1500ms, 4, 2, 0, {1, 0x0004}), {"   1.500000 ETH   5 STAT Link:Link_up"}},
      {"ExtendedRecordLinkDown", phyExt(kAt1500ms, 4, 2, 0, {1, 0x0000}), {"   1.500000 ETH   5 STAT Link:Link_down"}},
      {"ExtendedRecordOfType1HasTheLinkInBit15", phyExt(kAt1500ms, 4, 1, 0, {1, 0x8000}),
       {"   1.500000 ETH   5 STAT Link:Link_up"}},
      {"ExtendedRecordOnlyReadsPage0", phyExt(kAt1500ms, 4, 2, 1, {1, 0x0004}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(asclines::splitLines(asclines::writerFromBegin()->formatLine(*c.record)), c.lines);
  }
}

TEST(CANoeLinesEthernet, SignalQualityClassesOfTheRawValues) {
  const unsigned classOfRaw[8] = {0, 1, 1, 1, 2, 3, 4, 5};
  for (unsigned raw = 0; raw < 8; ++raw) {
    const std::vector<std::string> lines =
        asclines::splitLines(asclines::writerFromBegin()->formatLine(*phy(kAt1500ms, 0, 1, {{23, reg23(true, raw)}})));
    ASSERT_EQ(lines.size(), 3U) << raw;
    EXPECT_EQ(lines[2], busStatistic("   1.500000", 1, classOfRaw[raw])) << raw;
  }
}

// The writer's lines of a file that got these records, header left out.
std::vector<std::string> writtenLines(const std::vector<std::unique_ptr<MessageBase>>& records) {
  testsupport::TempDir dir;
  const std::string path = dir.file("out.asc");
  auto writer = asclines::writerFromBegin();
  EXPECT_TRUE(writer->open(path));
  for (const auto& r : records) writer->write(*r);
  EXPECT_TRUE(writer->close());
  std::vector<std::string> lines = asclines::fileLines(testsupport::readFile(path));
  if (lines.size() < 3) return {"<no header>"};
  return {lines.begin() + 3, lines.end()};
}

TEST(CANoeLinesEthernet, PhyStatusIsWrittenWhenTheLinkChanges) {
  std::vector<std::unique_ptr<MessageBase>> records;
  records.push_back(mii(kAt1500ms, 0, 0, 0, counting(14)));
  // Same time as the frame before: the unknown quality is not put before it.
  records.push_back(phy(kAt1500ms, 0, 1, {{23, reg23(true, 5)}}));
  // Link unchanged: nothing, whatever the quality.
  records.push_back(phy(kAt1500ms + 1000, 0, 1, {{23, reg23(true, 7)}}));
  // Link down with a new quality; the quality was known, so no unknown line first.
  records.push_back(phy(kAt1500ms + 2000, 0, 1, {{23, reg23(false, 7)}}));
  // Link up again, quality as before: the link line alone.
  records.push_back(phy(kAt1500ms + 3000, 0, 1, {{23, reg23(true, 7)}}));
  // The extended record shares the channel's link memory.
  records.push_back(phyExt(kAt1500ms + 4000, 0, 2, 0, {1, 0x0004}));
  records.push_back(phyExt(kAt1500ms + 5000, 0, 2, 0, {1, 0x0000}));
  const std::vector<std::string> expected = {
      busStatistic("   1.500000", 1, 6),
      "   1.500000 ETH   1 Rx   E:000102030405060708090A0B0C0D",
      "   1.500000 ETH   1 STAT Link:Link_up",
      busStatistic("   1.500000", 1, 3),
      "   1.502000 ETH   1 STAT Link:Link_down",
      busStatistic("   1.502000", 1, 5),
      "   1.503000 ETH   1 STAT Link:Link_up",
      "   1.505000 ETH   1 STAT Link:Link_down",
  };
  EXPECT_EQ(writtenLines(records), expected);
}

TEST(CANoeLinesEthernet, Most25Lines) {
  using mosttest::most25Control;
  const struct {
    const char* name;
    std::unique_ptr<MessageBase> record;
    const char* line;
  } cases[] = {
      {"Control", most25Control(kAt1500ms, 0x0101, 0x0100, 0, {0x01, 0x02}, 0x1234, 0x31),
       "   1.500000 M1 Rx   0101 0100 00 01 02 01 0A 3412"},
      {"ControlAtItsLimits", most25Control(kAt1500ms, 0xFFFF, 0xFFFF, 255, {}, 0xFF00, 0xFF),
       "   1.500000 M1 Rx   FFFF FFFF 255 01 01 00FF"},
      {"Packet", mosttest::most25(kAt1500ms, 1, mosttest::most25Frame(0, 0xFFFF, 0x0102, {0xAA, 0xBB, 0xCC}, 0xABCD, 0)),
       "   1.500000 M1 Pkt: Rx   0102 FFFF 00 02 0 00 CDAB 003 AA BB CC"},
      {"LightAndLock", mosttest::most25Status(kAt1500ms, true, true, 0, 0), "   1.500000 M1 LL:  1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(asclines::writerFromBegin()->formatLine(*c.record), c.line);
  }
}

TEST(CANoeLinesEthernet, Most25AcknowledgeOfEachTransmissionStatus) {
  const struct {
    uint8_t status;
    const char* ackNack;
  } cases[] = {{0x10, "02"}, {0x11, "02"}, {0x20, "04"}, {0x00, "08"}, {0x21, "08"},
               {0x30, "06"}, {0x31, "0A"}, {0x01, "01"}, {0x32, "01"}, {0xFF, "01"}};
  for (const auto& c : cases) {
    const std::string line =
        asclines::writerFromBegin()->formatLine(*mosttest::most25Control(kAt1500ms, 1, 2, 3, {}, 0, c.status));
    EXPECT_EQ(line, std::string("   1.500000 M1 Rx   0001 0002 03 01 ") + c.ackNack + " 0000") << int{c.status};
  }
}

TEST(CANoeLinesEthernet, Most25RingStatusIsWrittenWhenLightOrLockChange) {
  // Light and lock of each status record, and the line it gives; the writer starts with both off.
  const struct {
    bool light;
    bool lock;
    const char* state;
  } steps[] = {
      {false, false, nullptr},  // as remembered
      {true, false, " 3"},      {true, false, nullptr}, {true, true, " 1"},
      {false, true, nullptr},  // light off while locked: no line, nothing remembered
      {true, true, nullptr},    // still as remembered
      {false, false, " 2"},
  };
  std::vector<std::unique_ptr<MessageBase>> records;
  std::vector<std::string> expected;
  uint64_t t = kAt1500ms;
  for (const auto& s : steps) {
    records.push_back(mosttest::most25Status(t, s.light, s.lock, 0, 0));
    char time[32];
    std::snprintf(time, sizeof time, "%11.6f", (t - asclines::kBegin) / 1e6);
    if (s.state != nullptr) expected.push_back(std::string(time) + " M1 LL: " + s.state);
    t += 1000;
  }
  // Cut data has no line.
  records.push_back(mosttest::most25(t, 17, Bytes(12, 0)));
  EXPECT_EQ(writtenLines(records), expected);
}

}  // namespace CANoeLinesEthernetTest
