#include "filter/signals/EthernetSignal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/ConfigConsoleLog.h"
#include "filter/signals/BaseSignalTestSupport.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "support/TempDir.h"

namespace EthernetSignalTest {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kChannel = 2;  // the channel every frame of the tests is seen on
constexpr uint16_t kPort = 30490;

Bytes fromHex(const std::string& hex) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The frames eth_frames.py makes with scapy (see there for what each holds), by name.
const std::map<std::string, Bytes>& frames() {
  static const std::map<std::string, Bytes> all = [] {
    std::map<std::string, Bytes> read;
    testsupport::TempDir dir;
    const char* root = std::getenv("KRNX_SOURCE_DIR");
    std::string output;
    const int rc = testsupport::runPython(
        dir, "'" + std::string(root ? root : ".") + "/tests/filter/signals/eth_frames.py'", &output);
    EXPECT_EQ(rc, 0) << output;
    std::istringstream lines(output);
    std::string name, hex;
    while (lines >> name >> hex) read[name] = fromHex(hex);
    return read;
  }();
  return all;
}

Bytes frame(const std::string& name) {
  const auto it = frames().find(name);
  EXPECT_NE(it, frames().end()) << "no frame " << name;
  return it == frames().end() ? Bytes{} : it->second;
}

// A heap block of exactly the given bytes: a read past its end shows under the sanitizer.
class ExactBytes {
 public:
  explicit ExactBytes(const Bytes& bytes, size_t count) : size_(count), data_(new uint8_t[count > 0 ? count : 1]) {
    std::memcpy(data_.get(), bytes.data(), count);
  }
  explicit ExactBytes(const Bytes& bytes) : ExactBytes(bytes, bytes.size()) {}
  const uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }

 private:
  size_t size_;
  std::unique_ptr<uint8_t[]> data_;
};

uint32_t ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t octets[4] = {a, b, c, d};
  uint32_t value;
  std::memcpy(&value, octets, 4);
  return value;
}

// A position in the transport payload (kind 0) or in a PDU, every filter field open.
ethernetPosition_t at(uint16_t startBit, uint8_t kind = 0) {
  ethernetPosition_t p;
  p.ethSignalType = kind;
  p.startBit = startBit;
  return p;
}

ethernetPosition_t toPort(uint16_t port, uint16_t startBit = 0) {
  ethernetPosition_t p = at(startBit);
  p.destinationPort = port;
  return p;
}

ethernetSignalDef_t definition(const std::string& instance, std::vector<ethernetPosition_t> positions, uint8_t bits = 8,
                               bool bigEndian = false, uint8_t channel = kChannel) {
  ethernetSignalDef_t def;
  def.instance = instance;
  def.signal = instance;
  def.busType = 19;
  def.channel = channel;
  def.bits = bits;
  def.scale = 1;
  def.endian = bigEndian;
  def.positions = std::move(positions);
  return def;
}

using Value = signaltest::RawValue;
using signaltest::readRaw;

// Signals of one registry of its own, destroyed after each test; the process-wide state must
// then be empty again. Console lines are collected.
class EthernetSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(frames().empty());
    previousSink_ = ConfigConsoleLog::setSink([this](bool, const std::string& line) { lines_.push_back(line); });
  }
  void TearDown() override {
    signals_.clear();
    ConfigConsoleLog::setSink(previousSink_);
    EXPECT_EQ(EthernetSignal::filterCount(), 0u);
    EXPECT_EQ(EthernetSignal::acceptedKeyCount(), 0u);
    EXPECT_EQ(EthernetSignal::rejectedKeyCount(), 0u);
    for (unsigned c = 0; c < 256; ++c) EXPECT_FALSE(EthernetSignal::channelInUse(static_cast<uint8_t>(c))) << c;
  }

  EthernetSignal& add(const ethernetSignalDef_t& def, signalRegistry_t* registry = nullptr) {
    signals_.push_back(std::make_unique<EthernetSignal>(def, false, registry != nullptr ? registry : &registry_));
    return *signals_.back();
  }
  void remove(const EthernetSignal& signal) {
    std::erase_if(signals_, [&](const auto& s) { return s.get() == &signal; });
  }

  // Decodes the named frame (or its first count bytes) from an exact heap copy.
  std::vector<uint64_t> decode(const Bytes& bytes, uint8_t channel = kChannel, uint64_t timestamp = 1000) {
    const ExactBytes exact(bytes);
    std::vector<uint64_t> ids{0xDEAD};  // emptied by the call
    const bool any = EthernetSignal::decode(channel, exact.data(), exact.size(), timestamp, ids, &registry_);
    EXPECT_EQ(any, !ids.empty());
    return ids;
  }
  std::vector<uint64_t> decode(const std::string& name, uint8_t channel = kChannel, uint64_t timestamp = 1000) {
    return decode(frame(name), channel, timestamp);
  }

  signalRegistry_t registry_;
  std::vector<std::unique_ptr<EthernetSignal>> signals_;
  std::vector<std::string> lines_;
  ConfigConsoleLog::Sink previousSink_;
};

using Ids = std::vector<uint64_t>;

TEST_F(EthernetSignals, FrameKeysOfKnownHeaders) {
  EXPECT_EQ(EthernetSignal::frameKey(EthernetFrameInfo{}, 0), 0x10000000f25ab909u);
  // 02:00:00:00:00:01 -> :02, 192.168.0.1 -> 192.168.0.2, UDP 30490 -> 30490, untagged.
  const Bytes udp = frame("udp");
  EthernetFrameInfo info;
  ASSERT_TRUE(EthernetFrameInfo::parse(udp.data(), udp.size(), info));
  EXPECT_EQ(EthernetSignal::frameKey(info, 2), 0x1000000027037065u);
}

// ---- where a signal lies in the transport payload

struct PayloadCase {
  const char* name;
  const char* frame;  // transport payload 0x10 0x11 ... 0x1b
  bool bigEndian;
  uint16_t startBit;
  uint8_t bits;
  uint16_t startByte, numBytes;
  bool written;
  uint64_t raw;
};

class PayloadPositions : public EthernetSignals, public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(PayloadPositions, SignalGetsItsBytes) {
  const PayloadCase& c = GetParam();
  EthernetSignal& s = add(definition("s", {at(c.startBit)}, c.bits, c.bigEndian));
  ASSERT_NE(s.getId(), kRefusedSignalId);
  EXPECT_EQ(s.getEthernetDefinition().positions[0].startByte, c.startByte);
  EXPECT_EQ(s.getEthernetDefinition().positions[0].numBytes, c.numBytes);
  // The signal is handed its bytes from the first one on; the bit within it remains.
  EXPECT_EQ(s.getDefinition().startbit, c.startBit % 8);

  EXPECT_EQ(decode(c.frame, kChannel, 77), c.written ? Ids{s.getId()} : Ids{});
  const Value v = readRaw(s);
  EXPECT_EQ(v.valid, c.written);
  if (c.written) {
    EXPECT_EQ(v.raw, c.raw);
    EXPECT_EQ(v.timestamp, 77u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Positions, PayloadPositions,
    ::testing::Values(PayloadCase{"FirstByte", "udp", false, 0, 8, 0, 1, true, 0x10},
                      PayloadCase{"LittleEndianAcrossBytes", "udp", false, 12, 8, 1, 2, true, 0x21},
                      PayloadCase{"BigEndianWord", "udp", true, 7, 16, 0, 2, true, 0x1011},
                      PayloadCase{"BigEndianAcrossBytes", "udp", true, 12, 8, 1, 2, true, 0x88},
                      PayloadCase{"SixtyFourBits", "udp", false, 0, 64, 0, 8, true, 0x1716151413121110},
                      PayloadCase{"LastByteOfTheFrame", "udp", false, 88, 8, 11, 1, true, 0x1B},
                      PayloadCase{"OneByteBeyondTheFrame", "udp", false, 92, 8, 11, 2, false, 0},
                      PayloadCase{"BigEndianBeyondTheFrame", "udp", true, 95, 16, 11, 2, false, 0},
                      PayloadCase{"AfterTcpOptions", "tcp_with_options", false, 0, 16, 0, 2, true, 0x1110},
                      PayloadCase{"AfterVlanTag", "udp_vlan5", false, 8, 8, 1, 1, true, 0x11}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EthernetSignals, DefinitionsBeyondEightBytesAreRefused) {
  const struct {
    const char* what;
    ethernetSignalDef_t def;
  } cases[] = {
      {"65 bits", definition("a", {at(0)}, 65)},
      {"little endian over 9 bytes", definition("b", {at(4)}, 64)},
      {"big endian over 9 bytes", definition("c", {at(0)}, 64, true)},
      {"second position over 9 bytes", definition("d", {at(0), at(4)}, 64)},
  };
  for (const auto& c : cases) {
    EthernetSignal& s = add(c.def);
    EXPECT_EQ(s.getId(), kRefusedSignalId) << c.what;
    EXPECT_TRUE(s.getChildren().empty()) << c.what;
  }
  EXPECT_TRUE(registry_.ethernetSignals.empty());
  EXPECT_TRUE(registry_.byId.empty());
  EXPECT_EQ(EthernetSignal::filterCount(), 0u);
  EXPECT_FALSE(EthernetSignal::channelInUse(kChannel));
  EXPECT_EQ(decode("udp"), Ids{});
  EXPECT_TRUE(lines_.empty());
}

// ---- which frames reach which signals

TEST_F(EthernetSignals, FramesReachTheSignalsWhoseFiltersAcceptThem) {
  ethernetPosition_t tcpFrom = at(0);
  tcpFrom.sourceIp = ip(192, 168, 0, 1);
  tcpFrom.ipProtocol = 6;
  ethernetPosition_t vlan5 = at(0);
  vlan5.vlanId = 5;
  ethernetPosition_t otherMac = at(0);
  otherMac.sourceMac = 0x020000000009;
  const uint64_t toService = add(definition("toService", {toPort(kPort)})).getId();
  const uint64_t toWeb = add(definition("toWeb", {toPort(80)})).getId();
  const uint64_t tagged = add(definition("tagged", {vlan5})).getId();
  const uint64_t tcp = add(definition("tcp", {tcpFrom})).getId();
  add(definition("elsewhere", {otherMac}));
  add(definition("otherChannel", {at(0)}, 8, false, 7));
  add(definition("nowhere", {}));

  const struct {
    const char* frame;
    std::set<uint64_t> reached;
  } cases[] = {
      {"udp", {toService}},
      {"udp_to_port_80", {toWeb}},
      {"udp_vlan5", {toService, tagged}},
      {"tcp_with_options", {toService, tcp}},
  };
  for (const auto& c : cases) {
    const Ids ids = decode(c.frame);
    EXPECT_EQ(std::set<uint64_t>(ids.begin(), ids.end()), c.reached) << c.frame;
    EXPECT_EQ(ids.size(), c.reached.size()) << c.frame;
  }
  EXPECT_EQ(decode("udp", 3), Ids{});
}

TEST_F(EthernetSignals, HeadersAreCachedOnTheirFirstFrame) {
  const uint64_t id = add(definition("s", {toPort(kPort)})).getId();
  EXPECT_EQ(decode("udp_to_port_80"), Ids{});
  EXPECT_EQ(decode("udp_to_port_80"), Ids{});
  EXPECT_EQ(EthernetSignal::rejectedKeyCount(), 1u);
  EXPECT_EQ(EthernetSignal::acceptedKeyCount(), 0u);
  EXPECT_EQ(decode("udp"), Ids{id});
  EXPECT_EQ(decode("udp", kChannel, 2000), Ids{id});
  EXPECT_EQ(EthernetSignal::acceptedKeyCount(), 1u);
  EXPECT_EQ(EthernetSignal::rejectedKeyCount(), 1u);
}

// Frames the analysis refuses reach no signal, not even one that accepts everything, and
// leave nothing cached; nothing beyond a frame's end is read.
TEST_F(EthernetSignals, FramesTheAnalysisRefusesReachNothing) {
  EthernetSignal& any = add(definition("any", {at(0)}));
  for (const char* name : {"two_vlan_tags", "ipv6", "icmp", "ip_header_past_the_end", "tcp_header_past_the_end"}) {
    EXPECT_EQ(decode(name), Ids{}) << name;
    EXPECT_FALSE(readRaw(any).valid) << name;
  }
  EXPECT_EQ(EthernetSignal::acceptedKeyCount(), 0u);
  EXPECT_EQ(EthernetSignal::rejectedKeyCount(), 0u);
}

// A frame cut anywhere writes no value and reads nothing past its end; only the whole frame
// carries the signal.
TEST_F(EthernetSignals, FramesCutShortWriteNothing) {
  ethernetPosition_t ipdu = at(0, 1);
  ipdu.pduId = 2;
  ethernetPosition_t someIp = at(0, 3);
  someIp.serviceId = 0x1234;
  someIp.methodEventId = 0x0002;
  const struct {
    const char* frame;
    ethernetSignalDef_t def;
  } cases[] = {
      {"udp", definition("lastByte", {at(88)})},
      {"ipdu", definition("ipdu", {ipdu}, 16)},
      {"someip", definition("someip", {someIp}, 16)},
      {"tcp_with_options", definition("tcp", {at(80)}, 16)},
  };
  for (const auto& c : cases) {
    EthernetSignal& s = add(c.def);
    const Bytes whole = frame(c.frame);
    for (size_t n = 0; n < whole.size(); ++n) {
      const ExactBytes cut(whole, n);
      std::vector<uint64_t> ids;
      EXPECT_FALSE(EthernetSignal::decode(kChannel, cut.data(), cut.size(), 1, ids, &registry_)) << c.frame << n;
      EXPECT_FALSE(readRaw(s).valid) << c.frame << " cut to " << n;
    }
    EXPECT_EQ(decode(whole), Ids{s.getId()}) << c.frame;
    remove(s);
  }
}

// ---- signals in PDUs

struct PduCase {
  const char* name;
  const char* frame;
  uint8_t kind;
  uint32_t id;      // PDU identifier, SPDU message identifier or SOME/IP service
  uint32_t method;  // SOME/IP method or event
  uint16_t startBit;
  uint8_t bits;
  bool written;
  uint64_t raw;
};

class PduPositions : public EthernetSignals, public ::testing::WithParamInterface<PduCase> {};

TEST_P(PduPositions, SignalIsReadFromItsPdu) {
  const PduCase& c = GetParam();
  ethernetPosition_t p = at(c.startBit, c.kind);
  p.pduId = c.id;
  p.messageId = c.id;
  p.serviceId = c.id;
  p.methodEventId = c.method;
  EthernetSignal& s = add(definition("s", {p}, c.bits));
  EXPECT_EQ(decode(c.frame), c.written ? Ids{s.getId()} : Ids{});
  const Value v = readRaw(s);
  EXPECT_EQ(v.valid, c.written);
  if (c.written) {
    EXPECT_EQ(v.raw, c.raw);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Walks, PduPositions,
    ::testing::Values(
        PduCase{"IpduEndingWithTheFrame", "ipdu", 1, 2, 0, 0, 16, true, 0x3130},
        PduCase{"FirstIpdu", "ipdu", 1, 1, 0, 0, 32, true, 0x23222120},
        PduCase{"IpduNotInTheFrame", "ipdu", 1, 3, 0, 0, 8, false, 0},
        PduCase{"ZeroLengthEndsTheWalk", "ipdu_zero_length", 1, 2, 0, 0, 8, false, 0},
        PduCase{"IpduRunningPastTheFrame", "ipdu_past_the_end", 1, 2, 0, 0, 8, false, 0},
        PduCase{"IpduLengthThatWouldWrap", "ipdu_huge_length", 1, 2, 0, 0, 8, false, 0},
        PduCase{"SignalBeyondItsIpdu", "ipdu", 1, 1, 0, 16, 32, false, 0},
        PduCase{"SecondSpdu", "spdu", 2, 9, 0, 0, 32, true, 0x53525150},
        PduCase{"InsideFirstSpdu", "spdu", 2, 7, 0, 8, 16, true, 0x4241},
        PduCase{"SomeIpFirstMessage", "someip", 3, 0x1234, 0x8001, 0, 32, true, 0x63626160},
        PduCase{"SomeIpSecondMessage", "someip", 3, 0x1234, 0x0002, 8, 16, true, 0x7271},
        PduCase{"SomeIpOnlyMessage", "someip_single", 3, 0x1234, 0x8001, 0, 32, true, 0x63626160},
        PduCase{"SomeIpOtherService", "someip", 3, 0x1235, 0x0002, 0, 8, false, 0},
        PduCase{"SomeIpOtherMethod", "someip", 3, 0x1234, 0x0001, 0, 8, false, 0},
        // The message's fields are 16 bits wide: identifiers beyond them match no message.
        PduCase{"SomeIpServiceBeyond16Bits", "someip", 3, 0x11234, 0x8001, 0, 8, false, 0},
        PduCase{"SomeIpMethodBeyond16Bits", "someip", 3, 0x1234, 0x18001, 0, 8, false, 0},
        PduCase{"SomeIpHeaderCut", "someip_cut_header", 3, 0x1234, 0x0002, 0, 8, false, 0},
        PduCase{"SomeIpLengthShorterThanItsHeader", "someip_short_length", 3, 0x1234, 0x8001, 0, 8, false, 0},
        PduCase{"SignalBeyondItsSomeIpMessage", "someip", 3, 0x1234, 0x8001, 24, 16, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EthernetSignals, UnknownPositionKindIsReportedOnceAndSkipped) {
  add(definition("odd", {at(0, 4)}));
  const uint64_t plain = add(definition("plain", {at(0)})).getId();
  // Every frame skips the signal; the log tells of it once, not once per frame.
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(decode("udp"), Ids{plain});
  EXPECT_EQ(lines_, std::vector<std::string>{"[ERROR] decode() odd: unknown ethernet signal type = "});
}

// ---- several positions

TEST_F(EthernetSignals, FurtherPositionsAreChildrenSharingIdAndValue) {
  ethernetPosition_t inIpdu = at(0, 1);
  inIpdu.pduId = 2;
  EthernetSignal& s = add(definition("s", {toPort(kPort), toPort(80, 8), inIpdu}));
  ASSERT_NE(s.getId(), kRefusedSignalId);
  ASSERT_EQ(s.getChildren().size(), 2u);
  for (const auto& child : s.getChildren()) {
    EXPECT_EQ(child->getId(), s.getId());
    EXPECT_EQ(child->getEthernetDefinition().positions.size(), 1u);
    EXPECT_TRUE(child->getChildren().empty());
  }
  EXPECT_EQ(s.getChildren()[0]->getFrameHash().dP, 80);
  EXPECT_EQ(registry_.byId.size(), 1u);
  ASSERT_EQ(registry_.ethernetSignals.size(), 1u);
  EXPECT_EQ(registry_.ethernetSignals.at(s.getId()), std::vector<BaseSignal*>{&s});
  EXPECT_EQ(EthernetSignal::filterCount(), 3u);

  // Only the second position takes a frame to port 80; its value lands in the main signal.
  EXPECT_EQ(decode("udp_to_port_80"), Ids{s.getId()});
  EXPECT_EQ(readRaw(s).raw, 0x11u);
  // The IPDU frame goes to the service port: the first and third positions both take it.
  EXPECT_EQ(decode("ipdu", kChannel, 5000), (Ids{s.getId(), s.getId()}));
  const Value v = readRaw(s);
  EXPECT_TRUE(v.raw == 0x00 || v.raw == 0x30) << v.raw;
  EXPECT_EQ(v.timestamp, 5000u);
}

// ---- records and raw records

TEST_F(EthernetSignals, TraceMessagesOfCapturedFrames) {
  const uint64_t id = add(definition("s", {toPort(kPort)})).getId();
  const Bytes f = frame("udp");
  const struct {
    const char* what;
    std::function<bool(std::vector<uint64_t>&)> decodeMessage;
    bool written;
  } cases[] = {
      {"received MII capture",
       [&](auto& ids) {
         return EthernetSignal::decodeMessage(
             EthernetTraceMessage_RX(123456, kChannel, ETHPROTO_MII, 0, f.data(), f.data() + f.size()), ids, &registry_);
       },
       true},
      {"sent MII capture",
       [&](auto& ids) {
         return EthernetSignal::decodeMessage(
             EthernetTraceMessage_TX(123456, kChannel, ETHPROTO_MII, 0, f.data(), f.data() + f.size()), ids, &registry_);
       },
       true},
      {"raw capture",
       [&](auto& ids) {
         return EthernetSignal::decodeMessage(
             EthernetTraceMessage_RX(123456, kChannel, ETHPROTO_RAW, f.data(), f.data() + f.size()), ids, &registry_);
       },
       false},
      {"MII capture on a channel without signals",
       [&](auto& ids) {
         return EthernetSignal::decodeMessage(
             EthernetTraceMessage_RX(123456, 3, ETHPROTO_MII, 0, f.data(), f.data() + f.size()), ids, &registry_);
       },
       false},
      {"MII record",
       [&](auto& ids) {
         return EthernetSignal::decodeMessage(MIITraceMessage(123456, 0, kChannel, 0, 0, 0, 0, f.data(), f.data() + f.size()),
                                              ids, &registry_);
       },
       true},
      {"MII record on a channel without signals",
       [&](auto& ids) {
         return EthernetSignal::decodeMessage(MIITraceMessage(123456, 0, 3, 0, 0, 0, 0, f.data(), f.data() + f.size()),
                                              ids, &registry_);
       },
       false},
  };
  for (const auto& c : cases) {
    BaseSignal::resetAllSignals(&registry_);
    std::vector<uint64_t> ids{0xDEAD};
    EXPECT_EQ(c.decodeMessage(ids), c.written) << c.what;
    if (c.written) {
      EXPECT_EQ(ids, Ids{id}) << c.what;
    }
    const Value v = readRaw(*signals_.front());
    EXPECT_EQ(v.valid, c.written) << c.what;
    if (c.written) {
      EXPECT_EQ(v.timestamp, 123456u) << c.what;
    }
  }
}

Bytes recordOf(const MessageBase& message) {
  Bytes record(message.getLength() + 16);
  uint8_t* cursor = record.data();
  EXPECT_GT(message.writeToByteArray(cursor, record.size(), false), 0u);
  record.resize(static_cast<size_t>(cursor - record.data()));
  return record;
}

TEST_F(EthernetSignals, RawRecordsTellWhetherTheirFrameReachesASignal) {
  signalRegistry_t empty;
  std::vector<uint64_t> ids;
  const Bytes udp = frame("udp");
  const Bytes web = frame("udp_to_port_80");
  const auto rx = [](const Bytes& f, ethernetproto_t proto, uint8_t channel = kChannel) {
    return recordOf(EthernetTraceMessage_RX(1, channel, proto, 0, f.data(), f.data() + f.size()));
  };
  const auto mii = [](const Bytes& f, uint8_t channel = kChannel) {
    return recordOf(MIITraceMessage(1, 0, channel, 0, 0, 0, 0, f.data(), f.data() + f.size()));
  };
  const Bytes rxRecord = rx(udp, ETHPROTO_MII);
  const Bytes miiRecord = mii(udp);
  EXPECT_FALSE(EthernetSignal::signalsInUse(rxRecord.data(), rxRecord.size(), &registry_)) << "no signals yet";

  add(definition("s", {toPort(kPort)}));
  const struct {
    const char* what;
    Bytes record;
    size_t length;
    bool inUse;
  } cases[] = {
      {"received MII capture", rxRecord, rxRecord.size(), true},
      {"MII record", miiRecord, miiRecord.size(), true},
      {"raw capture", rx(udp, ETHPROTO_RAW), rx(udp, ETHPROTO_RAW).size(), false},
      {"sent MII capture",
       recordOf(EthernetTraceMessage_TX(1, kChannel, ETHPROTO_MII, 0, udp.data(), udp.data() + udp.size())), 0, false},
      {"MII record on a channel without signals", mii(udp, 3), mii(udp, 3).size(), false},
      {"frame no filter accepts", mii(web), mii(web).size(), false},
      {"IPv6 frame", mii(frame("ipv6")), mii(frame("ipv6")).size(), false},
      // The frame length field names more bytes than the record holds.
      {"MII record cut inside its frame", miiRecord, miiRecord.size() - 1, false},
      {"received record cut inside its frame", rxRecord, rxRecord.size() - 1, false},
      {"MII record cut before its frame length", miiRecord, 24, false},
      {"received record cut before its protocol", rxRecord, 15, false},
      {"record of its length word only", miiRecord, 2, false},
  };
  for (const auto& c : cases) {
    const size_t length = c.length != 0 ? c.length : c.record.size();
    const ExactBytes exact(c.record, length);
    EXPECT_EQ(EthernetSignal::signalsInUse(exact.data(), exact.size(), &registry_), c.inUse) << c.what;
  }
  EXPECT_FALSE(EthernetSignal::signalsInUse(miiRecord.data(), miiRecord.size(), &empty)) << "registry without signals";
  EXPECT_FALSE(EthernetSignal::signalsInUse(nullptr, 0, &registry_));
  EXPECT_FALSE(readRaw(*signals_.front()).valid) << "signalsInUse decodes nothing";
}

// ---- life of the signals and of the shared state

TEST_F(EthernetSignals, IdAlreadyInTheRegistryIsRefused) {
  BaseSignal* holder = reinterpret_cast<BaseSignal*>(&registry_);  // stands for another signal
  const uint64_t next = kEthernetSignalIdBase + signalIdCounter.load();
  registry_.byId[next] = holder;
  EthernetSignal& s = add(definition("s", {at(0), at(8)}));
  EXPECT_EQ(s.getId(), kRefusedSignalId);
  EXPECT_TRUE(s.getChildren().empty());
  std::ostringstream expected;
  expected << "[ERROR] EthernetSignal() gpId 0x" << std::hex << next << " already exists";
  EXPECT_EQ(lines_, std::vector<std::string>{expected.str()});
  EXPECT_TRUE(registry_.ethernetSignals.empty());
  EXPECT_EQ(registry_.byId.at(next), holder);
  EXPECT_EQ(EthernetSignal::filterCount(), 0u);
  EXPECT_FALSE(EthernetSignal::channelInUse(kChannel));
  EXPECT_EQ(decode("udp"), Ids{});
  registry_.byId.clear();
}

TEST_F(EthernetSignals, DestroyedSignalIsNoLongerReached) {
  EthernetSignal& first = add(definition("first", {toPort(kPort)}));
  const uint64_t second = add(definition("second", {toPort(kPort)})).getId();
  EXPECT_EQ(decode("udp").size(), 2u);
  remove(first);
  EXPECT_EQ(decode("udp"), Ids{second});
  EXPECT_TRUE(EthernetSignal::channelInUse(kChannel));
  EXPECT_EQ(EthernetSignal::filterCount(), 1u);
  EXPECT_EQ(registry_.ethernetSignals.size(), 1u);
}

TEST_F(EthernetSignals, SignalMissingFromItsRegistryListIsReported) {
  EthernetSignal& s = add(definition("s", {at(0)}));
  const uint64_t id = s.getId();
  registry_.ethernetSignals[id] = {};
  registry_.ethernetSignals[id].push_back(nullptr);  // someone else's entry under the same id
  remove(s);
  EXPECT_EQ(lines_, std::vector<std::string>{"[ERROR] ~EthernetSignal() s instance not found in vector"});
  registry_.ethernetSignals.clear();
}

TEST_F(EthernetSignals, SignalCreatedAfterItsFramesWereSeenIsReached) {
  const uint64_t web = add(definition("web", {toPort(80)})).getId();
  EXPECT_EQ(decode("udp"), Ids{});
  EXPECT_EQ(decode("udp_to_port_80"), Ids{web});
  const uint64_t service = add(definition("service", {toPort(kPort)})).getId();
  const uint64_t alsoWeb = add(definition("alsoWeb", {toPort(80)})).getId();
  EXPECT_EQ(decode("udp"), Ids{service});
  const Ids ids = decode("udp_to_port_80");
  EXPECT_EQ(std::set<uint64_t>(ids.begin(), ids.end()), (std::set<uint64_t>{web, alsoWeb}));
}

TEST_F(EthernetSignals, SignalsOfAnotherRegistryOutliveTheLastOfThisOne) {
  signalRegistry_t other;
  EthernetSignal& mine = add(definition("mine", {toPort(kPort)}));
  const uint64_t theirs = add(definition("theirs", {toPort(kPort)}, 8, false, kChannel), &other).getId();
  remove(mine);
  EXPECT_TRUE(registry_.ethernetSignals.empty());
  EXPECT_TRUE(EthernetSignal::channelInUse(kChannel));
  EXPECT_EQ(decode("udp"), Ids{theirs});
  std::vector<uint64_t> ids;
  const Bytes f = frame("udp");
  EXPECT_TRUE(EthernetSignal::decodeMessage(MIITraceMessage(9, 0, kChannel, 0, 0, 0, 0, f.data(), f.data() + f.size()),
                                            ids, &other));
  signals_.clear();
}

TEST_F(EthernetSignals, FramesSharingAHeaderHashKeepTheirOwnSignals) {
  const Bytes a = frame("udp_to_port_23070");
  const Bytes b = frame("udp_to_port_53048");
  EthernetFrameInfo infoA, infoB;
  ASSERT_TRUE(EthernetFrameInfo::parse(a.data(), a.size(), infoA));
  ASSERT_TRUE(EthernetFrameInfo::parse(b.data(), b.size(), infoB));
  ASSERT_EQ(EthernetSignal::frameKey(infoA, kChannel), EthernetSignal::frameKey(infoB, kChannel));

  const uint64_t toA = add(definition("toA", {toPort(23070)})).getId();
  EXPECT_EQ(decode(b), Ids{}) << "first seen, and refused";
  EXPECT_EQ(decode(a), Ids{toA});
  EXPECT_EQ(decode(b), Ids{});
  const uint64_t toB = add(definition("toB", {toPort(53048)})).getId();
  EXPECT_EQ(decode(a), Ids{toA});
  EXPECT_EQ(decode(b), Ids{toB});
}

TEST_F(EthernetSignals, CacheOfSeenHeadersStaysBounded) {
  const uint64_t id = add(definition("s", {toPort(kPort)})).getId();
  Bytes f = frame("udp");
  const size_t sourcePort = 14 + 20;
  for (size_t n = 0; n <= EthernetSignal::kMaxCachedHeaders; ++n) {
    f[sourcePort] = static_cast<uint8_t>(n >> 8);
    f[sourcePort + 1] = static_cast<uint8_t>(n);
    f[14 + 12 + 3] = static_cast<uint8_t>(n >> 16);  // the source address's last octet
    decode(f);
    ASSERT_LE(EthernetSignal::acceptedKeyCount() + EthernetSignal::rejectedKeyCount(), EthernetSignal::kMaxCachedHeaders);
  }
  EXPECT_EQ(decode("udp"), Ids{id});
}

}  // namespace EthernetSignalTest
