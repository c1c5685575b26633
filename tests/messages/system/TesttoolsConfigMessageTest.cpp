/*
 * Builds test tool configuration records byte by byte and checks which message class the decoder
 * picks, how it prints and what it writes back. A record is a base part, made by basePart,
 * followed by an extension for Ethernet, serial or pseudo CAN interfaces; the interface byte and
 * the length of the rest decide on the class. Further tests cover refused records, accessors,
 * equality, texts too long for their length byte and the state of the output stream.
 */
#include "messages/system/TesttoolsConfigMessage.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <typeinfo>

#include "MessageTestCodec.h"
#include "messages/core/MessageIds.h"

namespace TesttoolsConfigMessageTest {

using namespace msgtest;

namespace {

// The base part: type, interface, channel, active, container ID, name, streaming port for type 1.
Bytes basePart(uint8_t type, uint8_t interface, uint8_t channel, uint8_t active, uint32_t container,
               const std::string& name, uint16_t port = 0) {
  // The active flag is a raw byte here, so that values other than 0 and 1 can be fed to the
  // decoder.
  Bytes b{type, interface, channel, active};
  append32(b, container);
  append8(b, static_cast<uint8_t>(name.size()));
  appendText(b, name);
  // Only type 1 has the two port bytes; for other types the port argument is ignored. Without a
  // name the base part has 9 bytes, or 11 with a port.
  if (type == 1) append16(b, port);
  return b;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Both length bytes come before both texts, so the fixed part has 6 bytes. A length argument other
// than -1 replaces the true length but leaves the text alone, which gives records whose lengths
// lie.
Bytes ethernetExt(uint8_t protocol, uint8_t debug, uint16_t port, const std::string& device, const std::string& host,
                  int deviceLength = -1, int hostLength = -1) {
  Bytes b{protocol, debug};
  append16(b, port);
  append8(b, static_cast<uint8_t>(deviceLength < 0 ? device.size() : static_cast<size_t>(deviceLength)));
  append8(b, static_cast<uint8_t>(hostLength < 0 ? host.size() : static_cast<size_t>(hostLength)));
  appendText(b, device);
  appendText(b, host);
  return b;
}

// The fixed part has 10 bytes: ID, extended flag, container ID and name length. As in ethernetExt,
// nameLength can claim more than the name holds.
Bytes pseudoCanExt(uint32_t id, uint8_t extended, uint32_t container, const std::string& name, int nameLength = -1) {
  Bytes b;
  append32(b, id);
  append8(b, extended);
  append32(b, container);
  append8(b, static_cast<uint8_t>(nameLength < 0 ? name.size() : static_cast<size_t>(nameLength)));
  appendText(b, name);
  return b;
}

// n must not exceed the size of the input.
Bytes head(const Bytes& bytes, size_t n) { return Bytes(bytes.begin(), bytes.begin() + n); }

enum class Kind { Plain, Ethernet, Serial, PseudoCan };

// The default also serves Kind::Plain.
const std::type_info& typeOf(Kind kind) {
  switch (kind) {
    case Kind::Ethernet: return typeid(TesttoolsEthernetConfigMessage);
    case Kind::Serial: return typeid(TesttoolsSerialConfigMessage);
    case Kind::PseudoCan: return typeid(TesttoolsPseudoCANConfigMessage);
    default: return typeid(TesttoolsConfigMessage);
  }
}

struct ConfigCase {
  const char* name;
  Bytes payload;
  // The interface byte alone does not settle this: an analog record with only four bytes behind
  // its base part stays plain.
  Kind kind;
  const char* body;
  // The writer gives the cleaned form, which can differ from what was read: an active byte of 7
  // goes out as 1, a text dropped for its false length goes out empty, and the four spare bytes of
  // the plain analog record are gone.
  Bytes writtenPayload;  // empty: the payload itself
};

class TesttoolsDecode : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(TesttoolsDecode, ClassTextAndBytesBack) {
  const ConfigCase& c = GetParam();
  const auto message = decode(&TesttoolsConfigMessage::create, buildRecord(MSGID_TESTTOOLS, 1'500'000, c.payload, 0x0909));
  EXPECT_EQ(typeid(*message), typeOf(c.kind));
  EXPECT_EQ(message->getFlagWord(), 0x0909);
  EXPECT_EQ(lineBody(*message), c.body);
  EXPECT_EQ(written(*message),
            buildRecord(MSGID_TESTTOOLS, 1'500'000, c.writtenPayload.empty() ? c.payload : c.writtenPayload, 0x0909));
  // The channel is the same for all interfaces; the interface in the payload is data of the
  // message, not its own channel.
  EXPECT_EQ(message->getChannelName(), "LOGGER INTERN");
  EXPECT_EQ(message->getChannelKey(), -1);
}

// Channels count from 0 in the record and from 1 in print, so 255 shows as #256. For MOST
// interfaces that byte is a frame kind, and 12 gives #UNDEF. Container IDs print as signed
// numbers: 0xFFFFFFFF is -1. A device length of 9 with 3 characters left empties both addresses,
// since the host would start behind the device; a false host length loses only the host. Pseudo
// CAN accepts its first 5 bytes alone, with the rest zero or empty, and cuts a name length of 200
// to the 2 characters present.
INSTANTIATE_TEST_SUITE_P(
    Records, TesttoolsDecode,
    ::testing::Values(
        ConfigCase{"SmallestRecord", basePart(0, 1, 0, 0, 0, ""), Kind::Plain,
                   "  TTSDK CONF  | type=0, interface=CAN #1, name=, containerId=0, inactive", {}},
        ConfigCase{"MostFrameKindAndStreamingPort", basePart(1, 8, 3, 1, 0xFFFFFFFF, "m150", 5000), Kind::Plain,
                   "  TTSDK CONF  | type=1, interface=MOST150 #MDP, name=m150, containerId=-1, streamingPort=5000, "
                   "active", {}},
        ConfigCase{"MostKindOutOfRange", basePart(0, 3, 12, 1, 1, "x"), Kind::Plain,
                   "  TTSDK CONF  | type=0, interface=MOST25 #UNDEF, name=x, containerId=1, active", {}},
        ConfigCase{"UnknownBusAndActiveNormalised", basePart(0, 99, 255, 7, 2, "n"), Kind::Plain,
                   "  TTSDK CONF  | type=0, interface=Unknown bus #256, name=n, containerId=2, active",
                   basePart(0, 99, 255, 1, 2, "n")},
        ConfigCase{"EthernetRuvireviShowsDebugLevel",
                   basePart(0, 6, 1, 1, 3, "eth") + ethernetExt(0, 3, 50000, "10.0.0.2", "10.0.0.1"), Kind::Ethernet,
                   "  TTSDK CONF  | type=0, interface=Ethernet #2, name=eth, containerId=3, active, protocol=RUVIREVI, "
                   "debug level=3, device ip=10.0.0.2, devicePort=50000, host ip=10.0.0.1", {}},
        ConfigCase{"EthernetMiiStreaming",
                   basePart(1, 6, 0, 0, 3, "eth", 7) + ethernetExt(8, 3, 1, "a", "b"), Kind::Ethernet,
                   "  TTSDK CONF  | type=1, interface=Ethernet #1, name=eth, containerId=3, streamingPort=7, inactive, "
                   "protocol=MII, device ip=a, devicePort=1, host ip=b", {}},
        ConfigCase{"EthernetUnknownProtocol", basePart(0, 6, 0, 0, 0, "") + ethernetExt(12, 0, 1, "", ""),
                   Kind::Ethernet,
                   "  TTSDK CONF  | type=0, interface=Ethernet #1, name=, containerId=0, inactive, "
                   "protocol=<unknown: 0xc>, device ip=, devicePort=1, host ip=", {}},
        ConfigCase{"DeviceIpTooLongLeavesBothEmpty",
                   basePart(0, 6, 0, 0, 0, "") + ethernetExt(1, 0, 1, "1.2", "", 9, 0), Kind::Ethernet,
                   "  TTSDK CONF  | type=0, interface=Ethernet #1, name=, containerId=0, inactive, protocol=RAW, "
                   "device ip=, devicePort=1, host ip=",
                   basePart(0, 6, 0, 0, 0, "") + ethernetExt(1, 0, 1, "", "")},
        ConfigCase{"HostIpTooLongKeepsDeviceIp",
                   basePart(0, 6, 0, 0, 0, "") + ethernetExt(1, 0, 1, "1.2", "3", 3, 5), Kind::Ethernet,
                   "  TTSDK CONF  | type=0, interface=Ethernet #1, name=, containerId=0, inactive, protocol=RAW, "
                   "device ip=1.2, devicePort=1, host ip=",
                   basePart(0, 6, 0, 0, 0, "") + ethernetExt(1, 0, 1, "1.2", "")},
        ConfigCase{"Serial", basePart(0, 2, 4, 1, 9, "ser") + Bytes{1}, Kind::Serial,
                   "  TTSDK CONF  | type=0, interface=Serial #5, name=ser, containerId=9, active, protocol=TRACE CLIENT",
                   {}},
        ConfigCase{"SerialUnnamedProtocol", basePart(0, 2, 0, 1, 9, "") + Bytes{7}, Kind::Serial,
                   "  TTSDK CONF  | type=0, interface=Serial #1, name=, containerId=9, active, "
                   "protocol=<unknown: 0x7>", {}},
        ConfigCase{"PseudoCanExtended", basePart(0, 12, 0, 1, 1, "gpio") + pseudoCanExt(0x1FFFFFFF, 1, 7, "DI1"),
                   Kind::PseudoCan,
                   "  TTSDK CONF  | type=0, interface=GPIO #1, name=gpio, containerId=1, active, "
                   "pseudo CANId=0x1fffffff (extended), pseudoContainerId=7, pseudoChannelName=DI1", {}},
        ConfigCase{"PseudoCanFixedPartOnly", basePart(1, 10, 0, 1, 1, "ai", 2) + Bytes{0, 0, 0, 5, 0}, Kind::PseudoCan,
                   "  TTSDK CONF  | type=1, interface=Analog #1, name=ai, containerId=1, streamingPort=2, active, "
                   "pseudo CANId=0x05 (standard), pseudoContainerId=0, pseudoChannelName=",
                   basePart(1, 10, 0, 1, 1, "ai", 2) + pseudoCanExt(5, 0, 0, "")},
        ConfigCase{"PseudoCanNameCutToTheRecord", basePart(0, 10, 0, 1, 1, "") + pseudoCanExt(0x100, 9, 0xFFFFFFFE, "AB", 200),
                   Kind::PseudoCan,
                   "  TTSDK CONF  | type=0, interface=Analog #1, name=, containerId=1, active, "
                   "pseudo CANId=0x100 (extended), pseudoContainerId=-2, pseudoChannelName=AB",
                   basePart(0, 10, 0, 1, 1, "") + pseudoCanExt(0x100, 1, 0xFFFFFFFE, "AB")},
        ConfigCase{"AnalogWithFourExtensionBytesIsPlain", basePart(0, 10, 0, 1, 1, "") + Bytes{1, 2, 3, 4},
                   Kind::Plain, "  TTSDK CONF  | type=0, interface=Analog #1, name=, containerId=1, active",
                   basePart(0, 10, 0, 1, 1, "")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TesttoolsConfigMessage, ShortAndHostileRecordsAreRefused) {
  struct Refusal {
    const char* name;
    Bytes payload;
    // Code 2 stands for a value out of range and 3 for a record too short.
    int code;
    const char* text;
  };
  const Bytes eth = basePart(0, 6, 0, 0, 0, "e");
  const Bytes can = basePart(0, 12, 0, 0, 0, "c");
  // The cuts sit just below a limit. The base part with "abc" has 12 bytes, so 11 lose the last
  // letter; with a port it has 14, so 13 leave half the port. Ethernet gets 5 of its 6 fixed
  // bytes. Pseudo CAN allows exactly 5 bytes or at least 10, so 6 and 9 are both refused.
  const Refusal refusals[] = {
      {"TypeTwo", basePart(2, 1, 0, 0, 0, ""), 2, "ttmsg_t"},
      {"NameRunsPastTheRecord", head(basePart(0, 1, 0, 0, 0, "abc"), 11), 3, "TesttoolsConfigMessage message too short"},
      {"StreamingPortMissing", head(basePart(1, 1, 0, 0, 0, "abc", 1), 13), 3,
       "TesttoolsConfigMessage message too short"},
      {"EthernetFixedPartCut", eth + Bytes{1, 2, 3, 4, 5}, 3, "TesttoolsEthernetConfigMessage message too short"},
      {"EthernetWithoutExtension", eth, 3, "TesttoolsEthernetConfigMessage message too short"},
      {"SerialWithoutExtension", basePart(0, 2, 0, 0, 0, ""), 3, "TesttoolsSerialConfigMessage message too short"},
      {"PseudoCanSixBytes", can + Bytes{0, 0, 0, 1, 0, 9}, 3, "TesttoolsPseudoCANConfigMessage message too short"},
      {"PseudoCanNineBytes", can + Bytes{0, 0, 0, 1, 0, 0, 0, 0, 1}, 3,
       "TesttoolsPseudoCANConfigMessage message too short"},
  };
  for (const Refusal& r : refusals) {
    const Failure f = failure(&TesttoolsConfigMessage::create, buildRecord(MSGID_TESTTOOLS, 1, r.payload));
    EXPECT_EQ(f.code, r.code) << r.name;
    EXPECT_EQ(f.text, r.text) << r.name;
    // The value is compared only for the range error, where it is the refused type byte.
    if (r.code == 2) {
      EXPECT_EQ(f.value, 2) << r.name;
    }
  }
  const Bytes smallest = buildRecord(MSGID_TESTTOOLS, 1, basePart(0, 1, 0, 0, 0, ""));
  // The head has 14 bytes and the smallest base part 9.
  ASSERT_EQ(smallest.size(), 23u);
  // Each shorter length is tried, from no bytes at all, and the text names this class even when
  // the cut falls inside the head.
  for (size_t n = 0; n < smallest.size(); ++n) {
    const Failure f = failure(&TesttoolsConfigMessage::create, head(smallest, n));
    EXPECT_EQ(f.code, 3) << n;
    EXPECT_EQ(f.text, "TesttoolsConfigMessage message too short") << n;
  }
}

TEST(TesttoolsConfigMessage, Accessors) {
  // Protocol 4, debug level 5 and device port 6 stand next to each other and differ, so two
  // swapped fields would be noticed.
  const auto eth = decode(&TesttoolsConfigMessage::create,
                          buildRecord(MSGID_TESTTOOLS, 1, basePart(1, 6, 2, 1, 77, "e", 9) + ethernetExt(4, 5, 6, "d", "h")));
  const auto& e = dynamic_cast<const TesttoolsEthernetConfigMessage&>(*eth);
  EXPECT_EQ(e.getType(), TTMSG_STREAMING_CONFIG);
  EXPECT_EQ(e.getInterface(), 6);
  // The accessor gives the number as stored; only the printed line adds one.
  EXPECT_EQ(e.getChannelNumber(), 2);
  // For an interface that is not MOST the kind reads as 0.
  EXPECT_EQ(e.getMostKind(), 0);
  EXPECT_EQ(e.getName(), "e");
  EXPECT_EQ(e.getContainerId(), 77u);
  EXPECT_EQ(e.getStreamingPort(), 9);
  EXPECT_EQ(e.getProtocol(), 4);
  EXPECT_EQ(e.getDebugLevel(), 5);
  EXPECT_EQ(e.getDevicePort(), 6);
  EXPECT_EQ(e.getDeviceIp(), "d");
  EXPECT_EQ(e.getHostIp(), "h");

  // One constructor argument serves both meanings: with interface 9 the 4 is the kind, and the
  // channel number reads as 0.
  const TesttoolsConfigMessage most(1, TTMSG_CONFIG, 9, 4, true, 0, "m", 0);
  EXPECT_EQ(most.getChannelNumber(), 0);
  EXPECT_EQ(most.getMostKind(), 4);

  const auto can = decode(&TesttoolsConfigMessage::create,
                          buildRecord(MSGID_TESTTOOLS, 1, basePart(0, 10, 0, 1, 0, "") + pseudoCanExt(0x7FF, 0, 3, "p")));
  const auto& p = dynamic_cast<const TesttoolsPseudoCANConfigMessage&>(*can);
  EXPECT_EQ(p.getPseudoCanId(), 0x7FFu);
  EXPECT_FALSE(p.isExtended());
  EXPECT_EQ(p.getPseudoContainerId(), 3u);
  EXPECT_EQ(p.getPseudoChannelName(), "p");
}

TEST(TesttoolsConfigMessage, EqualityIgnoresActiveAndTimeOnly) {
  const auto make = [](uint64_t time, const Bytes& payload) {
    return decode(&TesttoolsConfigMessage::create, buildRecord(MSGID_TESTTOOLS, time, payload));
  };
  const Bytes ext = ethernetExt(1, 0, 1, "a", "b");
  const auto base = make(1, basePart(0, 6, 0, 1, 3, "n") + ext);
  // Time and active flag both differ here, and the messages still count as equal. Each comparison
  // that follows changes one thing that must count.
  EXPECT_TRUE(base->equals(*make(2, basePart(0, 6, 0, 0, 3, "n") + ext)));
  EXPECT_FALSE(base->equals(*make(1, basePart(0, 6, 1, 1, 3, "n") + ext)));
  EXPECT_FALSE(base->equals(*make(1, basePart(0, 6, 0, 1, 4, "n") + ext)));
  EXPECT_FALSE(base->equals(*make(1, basePart(0, 6, 0, 1, 3, "m") + ext)));
  EXPECT_FALSE(base->equals(*make(1, basePart(1, 6, 0, 1, 3, "n", 0) + ext)));
  EXPECT_FALSE(base->equals(*make(1, basePart(0, 6, 0, 1, 3, "n") + ethernetExt(1, 0, 1, "a", "c"))));
  // The debug level counts although it is not printed for this protocol.
  EXPECT_FALSE(base->equals(*make(1, basePart(0, 6, 0, 1, 3, "n") + ethernetExt(1, 1, 1, "a", "b"))));
  const auto serial = make(1, basePart(0, 2, 0, 1, 3, "n") + Bytes{1});
  EXPECT_TRUE(serial->equals(*make(1, basePart(0, 2, 0, 1, 3, "n") + Bytes{1})));
  EXPECT_FALSE(serial->equals(*make(1, basePart(0, 2, 0, 1, 3, "n") + Bytes{2})));
  const auto can = make(1, basePart(0, 12, 0, 1, 3, "n") + pseudoCanExt(1, 0, 2, "x"));
  EXPECT_FALSE(can->equals(*make(1, basePart(0, 12, 0, 1, 3, "n") + pseudoCanExt(1, 1, 2, "x"))));
  EXPECT_FALSE(can->equals(*make(1, basePart(0, 12, 0, 1, 3, "n") + pseudoCanExt(1, 0, 2, "y"))));
  // The pointers only borrow the objects; base, serial and can keep owning them.
  for (const auto* m : {base.get(), serial.get(), can.get()}) {
    const auto copy = m->clone();
    EXPECT_EQ(typeid(*copy), typeid(*m));
    EXPECT_TRUE(copy->equals(*m));
    EXPECT_EQ(copy->toString(), m->toString());
  }
}

TEST(TesttoolsConfigMessage, TextsBeyondTheirLengthByteAreRefused) {
  const std::string longText(256, 'x');
  const TesttoolsConfigMessage tooLong(1, TTMSG_CONFIG, 1, 0, true, 0, longText, 0);
  // The buffer would hold the whole record, so the refusal can only come from the name of 256
  // characters. The 0xEE filling would show bytes written before the writer gave up.
  Bytes buffer(tooLong.getLength() + 2, 0xEE);
  uint8_t* cursor = buffer.data();
  EXPECT_EQ(tooLong.writeToByteArray(cursor, buffer.size(), false), 0u);
  EXPECT_EQ(cursor, buffer.data());
  EXPECT_EQ(buffer, Bytes(buffer.size(), 0xEE));
  // Dropping one character leaves 255, the most the length byte can hold.
  const TesttoolsConfigMessage longest(1, TTMSG_CONFIG, 1, 0, true, 0, longText.substr(1), 0);
  EXPECT_EQ(written(longest).size(), 12u + 2 + 9 + 255);
}

TEST(TesttoolsConfigMessage, PrintLeavesStreamAsItWas) {
  const auto m = decode(&TesttoolsConfigMessage::create,
                        buildRecord(MSGID_TESTTOOLS, 1, basePart(0, 12, 0, 1, 3, "n") + pseudoCanExt(1, 0, 2, "x")));
  std::ostringstream ss;
  // Were these settings taken over by print, the ID would come out as 0x*1 instead of 0x01.
  ss << std::hex << std::uppercase << std::setfill('*');
  m->print(ss);
  EXPECT_NE(ss.str().find("containerId=3, active, pseudo CANId=0x01 (standard), pseudoContainerId=2"), std::string::npos)
      << ss.str();
  // If print had left the stream in decimal, lower case or with another fill, this would not end
  // in "*FF". The width is set again because it holds for one output only.
  ss << std::setw(3) << 255;
  EXPECT_EQ(ss.str().substr(ss.str().size() - 3), "*FF");
}

TEST(TesttoolsConfigMessage, TruncationSweepAndRoundTrip) {
  // One payload for each class, plus a MOST record with a port. They are already in the form the
  // writer gives, with active as 1 and true lengths; otherwise they could not come back byte for
  // byte.
  const Bytes records[] = {
      basePart(0, 1, 0, 1, 5, "abc"),
      basePart(1, 8, 3, 1, 5, "abc", 3),
      basePart(1, 6, 0, 1, 5, "abc", 3) + ethernetExt(0, 1, 2, "10.0.0.1", "10.0.0.2"),
      basePart(0, 2, 0, 1, 5, "abc") + Bytes{3},
      basePart(0, 12, 0, 1, 5, "abc") + pseudoCanExt(0x123, 1, 6, "pc"),
  };
  for (const Bytes& payload : records) {
    expectTruncationSafe(buildRecord(MSGID_TESTTOOLS, 1, payload));
    expectRecordRoundTrip(buildRecord(MSGID_TESTTOOLS, 1'500'000, payload, 0x0102));
  }
}

}  // namespace

}  // namespace TesttoolsConfigMessageTest
