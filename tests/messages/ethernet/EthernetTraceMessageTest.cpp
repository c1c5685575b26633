/*
 * Checks how Ethernet trace records are decoded, printed, compared and written back. The payload
 * builders below lay out the bytes behind the record header: channel and kind come first, then a
 * four-byte identifier for DLT or a six-byte sub-header for MII, then the frame. The tests pass
 * such a record to the factory for received or sent messages and look at the fields, the text and
 * the bytes written again. The two directions share the layout but differ on empty frames, which
 * are accepted when received and refused when sent.
 */
#include "messages/ethernet/EthernetTraceMessage.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

#include "MessageTestCodec.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/InvalidMessage.h"
#include "messages/core/MessageIds.h"

namespace EthernetTraceMessageTest {

using namespace msgtest;

namespace {

Bytes plainPayload(uint8_t channel, uint8_t protocol, const Bytes& frame) {
  Bytes b{channel, protocol};
  b.insert(b.end(), frame.begin(), frame.end());
  return b;
}

// Kind 3 is DLT. The identifier is inserted as given, without padding, so the caller has to supply
// four bytes for a well-formed record.
Bytes dltPayload(uint8_t channel, const Bytes& ecu, const Bytes& frame) {
  Bytes b{channel, 3};
  b.insert(b.end(), ecu.begin(), ecu.end());
  b.insert(b.end(), frame.begin(), frame.end());
  return b;
}

// Kind 8 is MII. The count is a parameter of its own and is not taken from the frame, which lets a
// test claim more or fewer bytes than there are. The reserved bytes can be set to show that they
// are not kept.
Bytes miiPayload(uint8_t channel, uint8_t status, uint16_t count, const Bytes& frame, const Bytes& reserved = {0, 0, 0}) {
  Bytes b{channel, 8};
  b.insert(b.end(), reserved.begin(), reserved.end());
  append8(b, status);
  append16(b, count);
  b.insert(b.end(), frame.begin(), frame.end());
  return b;
}

// One record and what must come out of it. Kinds without an identifier or a status expect the
// defaults "NEW " and 0.
struct EthCase {
  const char* name;
  uint16_t id;
  Bytes payload;
  uint8_t channel;
  ethernetproto_t protocol;
  std::string ecuId;
  int32_t miiStatus;
  Bytes frame;
  const char* body;
  Bytes writtenPayload;  // empty: the payload itself
};

class EthernetDecode : public ::testing::TestWithParam<EthCase> {};

TEST_P(EthernetDecode, FieldsTextAndBytesBack) {
  const EthCase& c = GetParam();
  const MessageFactory factory =
      c.id == MSGID_ETHERNET_TX ? &EthernetTraceMessage_TX::create : &EthernetTraceMessage_RX::create;
  const auto message = decode(factory, buildRecord(c.id, 1'500'000, c.payload, 0x0A0B));
  // The cast to a reference throws if the factory returned some other type, which fails the test
  // at this point.
  const auto& eth = dynamic_cast<const EthernetTraceMessage&>(*message);
  EXPECT_EQ(eth.getMessageId(), c.id);
  EXPECT_EQ(eth.getChannel(), c.channel);
  EXPECT_EQ(eth.getProtocol(), c.protocol);
  EXPECT_EQ(eth.getEcuId(), c.ecuId);
  EXPECT_EQ(eth.getMiiStatus(), c.miiStatus);
  EXPECT_EQ(eth.getFrame(), c.frame);
  EXPECT_EQ(eth.getFlagWord(), 0x0A0B);
  EXPECT_EQ(lineBody(eth), c.body);
  // The flag word must survive the way there and back, so 0x0A0B goes into the expected record
  // too.
  EXPECT_EQ(written(eth), buildRecord(c.id, 1'500'000, c.writtenPayload.empty() ? c.payload : c.writtenPayload, 0x0A0B));
}

// Channels count from 0 in the record and from 1 in the text, so 255 prints as #256. UTF8 text
// shows a dot for the control bytes 0x01 and 0x7F. In a DLT identifier the first zero byte ends
// the text and blanks fill the rest: 'E', 0, 'X', 'Y' becomes "E   " and is written back that way.
// An MII count of 1 with two bytes present keeps only 0x11. Kind 7 keeps its frame but prints
// nothing after the direction.
INSTANTIATE_TEST_SUITE_P(
    Records, EthernetDecode,
    ::testing::Values(
        EthCase{"RxRawWithoutFrame", MSGID_ETHERNET_RX, plainPayload(0, 1, {}), 0, ETHPROTO_RAW, "NEW ", 0, {},
                "  ETHERNET #1 | RX [RAW] - ", {}},
        EthCase{"RxRawUpperCaseDigits", MSGID_ETHERNET_RX, plainPayload(2, 1, {0x0A, 0xFF, 0x00}), 2, ETHPROTO_RAW,
                "NEW ", 0, {0x0A, 0xFF, 0x00}, "  ETHERNET #3 | RX [RAW] - 0A FF 00", {}},
        EthCase{"TxRuvirevi", MSGID_ETHERNET_TX, plainPayload(0, 0, {0x12}), 0, ETHPROTO_RUVIREVI, "NEW ", 0, {0x12},
                "  ETHERNET #1 | TX [RUVIREVI] - 12", {}},
        EthCase{"Utf8AsCharacters", MSGID_ETHERNET_RX, plainPayload(1, 2, {'H', 'i', 0x01, '~', 0x7F, ' '}), 1,
                ETHPROTO_UTF8, "NEW ", 0, {'H', 'i', 0x01, '~', 0x7F, ' '}, "  ETHERNET #2 | RX [UTF8] - Hi.~. ", {}},
        EthCase{"DltZeroBytesBecomeBlanks", MSGID_ETHERNET_RX, dltPayload(0, {'A', 'B', 0, 0}, {0xC0, 0x01}), 0,
                ETHPROTO_DLT, "AB  ", 0, {0xC0, 0x01}, "  ETHERNET #1 | RX [DLT-VRN] - ecuID=AB  , C0 01",
                dltPayload(0, {'A', 'B', ' ', ' '}, {0xC0, 0x01})},
        EthCase{"DltAfterZeroNothingCounts", MSGID_ETHERNET_TX, dltPayload(4, {'E', 0, 'X', 'Y'}, {0x01}), 4,
                ETHPROTO_DLT, "E   ", 0, {0x01}, "  ETHERNET #5 | TX [DLT-VRN] - ecuID=E   , 01",
                dltPayload(4, {'E', ' ', ' ', ' '}, {0x01})},
        EthCase{"RxDltWithoutFrame", MSGID_ETHERNET_RX, dltPayload(0, {'E', 'C', 'U', '1'}, {}), 0, ETHPROTO_DLT,
                "ECU1", 0, {}, "  ETHERNET #1 | RX [DLT-VRN] - ecuID=ECU1, ", {}},
        EthCase{"UdpServer", MSGID_ETHERNET_RX, plainPayload(0, 4, {0xAB}), 0, ETHPROTO_UDPSERVER, "NEW ", 0, {0xAB},
                "  ETHERNET #1 | RX [UDPSERVER] - AB", {}},
        EthCase{"SpyMode", MSGID_ETHERNET_RX, plainPayload(0, 5, {0xAB}), 0, ETHPROTO_SPYMODE, "NEW ", 0, {0xAB},
                "  ETHERNET #1 | RX [SPYMODE] - AB", {}},
        EthCase{"EsoTrace", MSGID_ETHERNET_TX, plainPayload(0, 6, {0xAB}), 0, ETHPROTO_ESOTRACE, "NEW ", 0, {0xAB},
                "  ETHERNET #1 | TX [ESOTRACE] - AB", {}},
        EthCase{"KindSevenHasNoSection", MSGID_ETHERNET_RX, plainPayload(0, 7, {0xAB}), 0, ETHPROTO_UNNAMED, "NEW ",
                0, {0xAB}, "  ETHERNET #1 | RX", {}},
        EthCase{"TcpServerLastChannel", MSGID_ETHERNET_TX, plainPayload(255, 9, {0x01, 0x02}), 255,
                ETHPROTO_TCPSERVER, "NEW ", 0, {0x01, 0x02}, "  ETHERNET #256 | TX [TCPSERVER] - 01 02", {}},
        EthCase{"MiiReservedBytesWrittenAsZero", MSGID_ETHERNET_RX, miiPayload(0, 0x0C, 2, {0xBE, 0xEF}, {1, 2, 3}),
                0, ETHPROTO_MII, "NEW ", 0x0C, {0xBE, 0xEF}, "  ETHERNET #1 | RX [MII] - status=0x0C - BE EF",
                miiPayload(0, 0x0C, 2, {0xBE, 0xEF})},
        EthCase{"MiiBytesBehindTheCountAreNotFrame", MSGID_ETHERNET_TX, miiPayload(1, 0xF0, 1, {0x11, 0x22}), 1,
                ETHPROTO_MII, "NEW ", 0xF0, {0x11}, "  ETHERNET #2 | TX [MII] - status=0xF0 - 11",
                miiPayload(1, 0xF0, 1, {0x11})},
        EthCase{"RxMiiWithoutFrame", MSGID_ETHERNET_RX, miiPayload(0, 1, 0, {}), 0, ETHPROTO_MII, "NEW ", 1, {},
                "  ETHERNET #1 | RX [MII] - status=0x01 - ", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EthernetTraceMessage, ShortHostileAndEmptyRecordsAreRefused) {
  // Code 3 stands for a record that is too short and code 2 for a kind outside the enumeration.
  struct Refusal {
    const char* name;
    MessageFactory factory;
    Bytes record;
    int code;
  };
  const auto rx = &EthernetTraceMessage_RX::create;
  const auto tx = &EthernetTraceMessage_TX::create;
  RecordFields cut;  // a RAW record whose length word claims 4 frame bytes that are not there
  cut.messageId = MSGID_ETHERNET_RX;
  cut.payload = plainPayload(0, 1, {1, 2});
  // 12 header bytes, channel, kind and four frame bytes, of which the payload above holds two.
  cut.lengthWord = 12 + 6;
  // The sent records without a frame are refused for RAW, DLT and MII alike. The cut MII
  // sub-header ends after the status, before the two count bytes. Kind 10 is the first value past
  // TCPSERVER, which is 9.
  const Refusal refusals[] = {
      {"RxOnlyChannel", rx, buildRecord(MSGID_ETHERNET_RX, 1, {0}), 3},
      {"TxRawWithoutFrame", tx, buildRecord(MSGID_ETHERNET_TX, 1, plainPayload(0, 1, {})), 3},
      {"TxDltWithoutFrame", tx, buildRecord(MSGID_ETHERNET_TX, 1, dltPayload(0, {'A', 'B', 'C', 'D'}, {})), 3},
      {"TxMiiWithoutFrame", tx, buildRecord(MSGID_ETHERNET_TX, 1, miiPayload(0, 0, 0, {})), 3},
      {"DltEcuIdCut", rx, buildRecord(MSGID_ETHERNET_RX, 1, Bytes{0, 3, 'A', 'B'}), 3},
      {"MiiCountRunsPastTheRecord", rx, buildRecord(MSGID_ETHERNET_RX, 1, miiPayload(0, 0, 3, {1, 2})), 3},
      {"MiiSubHeaderCut", tx, buildRecord(MSGID_ETHERNET_TX, 1, Bytes{0, 8, 0, 0, 0, 1}), 3},
      {"LengthWordBeyondTheBytes", rx, buildRecord(cut), 3},
      {"RxKindTen", rx, buildRecord(MSGID_ETHERNET_RX, 1, plainPayload(0, 10, {1})), 2},
      {"TxKindTen", tx, buildRecord(MSGID_ETHERNET_TX, 1, plainPayload(0, 10, {1})), 2},
  };
  for (const Refusal& r : refusals) {
    const Failure f = failure(r.factory, r.record);
    EXPECT_EQ(f.code, r.code) << r.name;
    // For an unknown kind the failure carries the name of the enumeration and the offending value
    // instead of a length message.
    if (r.code == 2) {
      EXPECT_EQ(f.text, "ethernetproto_t") << r.name;
      EXPECT_EQ(f.value, 10) << r.name;
    } else {
      EXPECT_EQ(f.text, "EthernetTraceMessage message too short") << r.name;
    }
  }
  // A received RAW record without a frame is the shortest one accepted, at 16 bytes, so each
  // shorter prefix, down to the empty one, must be refused.
  const Bytes full = buildRecord(MSGID_ETHERNET_RX, 1, plainPayload(0, 1, {}));
  for (size_t n = 0; n < full.size(); ++n) {
    EXPECT_EQ(failure(rx, Bytes(full.begin(), full.begin() + n)).code, 3) << n;
  }
}

TEST(EthernetTraceMessage, SentRecordWithoutFrameIsKeptAsInvalidMessage) {
  // The factory for sent messages has to be known before createMessage can pick it by message id.
  registerFactoriesForTest();
  const Bytes record = buildRecord(MSGID_ETHERNET_TX, 7, plainPayload(0, 1, {}));
  const auto m = createMessage(record.data(), record.size());
  // This only points into the object that m owns, so m has to outlive it.
  const auto* invalid = dynamic_cast<const InvalidMessage*>(m.get());
  ASSERT_NE(invalid, nullptr);
  EXPECT_EQ(invalid->getRecordedMessageId(), MSGID_ETHERNET_TX);
  EXPECT_EQ(invalid->getErrorCode(), 3);
  // The payload kept is what follows the 14-byte header, here the channel and the kind.
  EXPECT_EQ(invalid->getPayload(), Bytes(record.begin() + 14, record.end()));
}

// The identifier takes exactly four bytes: "ABCDE" loses its last letter and "A" gets three
// blanks. An empty string is a given identifier and becomes four blanks, while a null pointer
// means none was given and yields "NEW ".
TEST(EthernetTraceMessage, EcuIdConstructorCutsPadsAndDefaults) {
  const Bytes frame{1};
  const struct {
    const char* text;
    const char* ecuId;
  } cases[] = {{"ABCDE", "ABCD"}, {"A", "A   "}, {"", "    "}, {nullptr, "NEW "}};
  for (const auto& c : cases) {
    const EthernetTraceMessage_TX m(1, 0, ETHPROTO_DLT, c.text, frame.data(), frame.data() + 1);
    EXPECT_EQ(m.getEcuId(), c.ecuId);
    EXPECT_EQ(m.getLength(), 12u + 2 + 4 + 1);
    const Bytes bytes = written(m);
    // The identifier follows the 14 header bytes, the channel and the kind, so it lies at 16 to
    // 19.
    EXPECT_EQ(Bytes(bytes.begin() + 16, bytes.begin() + 20), Bytes(c.ecuId, c.ecuId + 4));
  }
  // Only DLT records carry the identifier.
  const EthernetTraceMessage_RX raw(1, 0, ETHPROTO_RAW, "ABCD", frame.data(), frame.data() + 1);
  EXPECT_EQ(raw.getLength(), 12u + 2 + 1);
}

TEST(EthernetTraceMessage, ChannelNameKeyAndShift) {
  const Bytes frame{1};
  EthernetTraceMessage_RX m(1, 0, ETHPROTO_RAW, frame.data(), frame.data() + 1);
  m.setModuleIndex(3);
  // The name counts channels from 0, unlike the printed line, which shows the same channel as #1.
  EXPECT_EQ(m.getChannelName(), "Ethernet #0");
  EXPECT_EQ(m.getChannelKey(), makeChannelKey(6, 0, 3));
  EXPECT_NE(lineBody(m).find("ETHERNET #1 |"), std::string::npos);
  // The channel is one byte, so shifting wraps: 0 + 255 gives 255, and one more gives 256, which
  // is 0 again.
  m.shiftChannel(255);
  EXPECT_EQ(m.getChannel(), 255);
  m.shiftChannel(1);
  EXPECT_EQ(m.getChannel(), 0);
}

// Each comparison changes one thing against base. The MII status and the DLT identifier do not
// take part, so records that differ only there are equal although their bytes differ.
TEST(EthernetTraceMessage, EqualityComparesIdTimeChannelKindAndFrame) {
  const Bytes frame{1, 2, 3};
  const auto* f = frame.data();
  const EthernetTraceMessage_RX base(10, 1, ETHPROTO_MII, 5, f, f + 3);
  EXPECT_TRUE(base.equals(EthernetTraceMessage_RX(10, 1, ETHPROTO_MII, 6, f, f + 3)));  // status not compared
  EXPECT_FALSE(base.equals(EthernetTraceMessage_TX(10, 1, ETHPROTO_MII, 5, f, f + 3)));
  EXPECT_FALSE(base.equals(EthernetTraceMessage_RX(11, 1, ETHPROTO_MII, 5, f, f + 3)));
  EXPECT_FALSE(base.equals(EthernetTraceMessage_RX(10, 2, ETHPROTO_MII, 5, f, f + 3)));
  EXPECT_FALSE(base.equals(EthernetTraceMessage_RX(10, 1, ETHPROTO_RAW, f, f + 3)));
  EXPECT_FALSE(base.equals(EthernetTraceMessage_RX(10, 1, ETHPROTO_MII, 5, f, f + 2)));
  const EthernetTraceMessage_RX dltA(10, 1, ETHPROTO_DLT, "AAAA", f, f + 3);
  EXPECT_TRUE(dltA.equals(EthernetTraceMessage_RX(10, 1, ETHPROTO_DLT, "BBBB", f, f + 3)));
  EXPECT_TRUE(base.clone()->equals(base));
  // The clone must be of the derived type, not just equal. The temporary lives until the end of
  // the statement, which keeps the pointer valid for the check.
  EXPECT_NE(dynamic_cast<EthernetTraceMessage_RX*>(base.clone().get()), nullptr);
}

TEST(EthernetTraceMessage, PrintLeavesStreamAsItWasAndNamesKinds) {
  const Bytes frame{0xAB};
  const EthernetTraceMessage_RX m(1, 0, ETHPROTO_MII, 0x3, frame.data(), frame.data() + 1);
  std::ostringstream ss;
  // Printing the status as 0x03 needs hex digits and zero fill. With '*' as fill, 255 and a padded
  // 1 come out as 255***1 only if both settings were put back.
  ss << std::dec << std::setfill('*');
  m.print(ss);
  ss << 255 << std::setw(4) << 1;
  EXPECT_EQ(ss.str().substr(ss.str().size() - 7), "255***1");

  std::ostringstream names;
  // These names are not the ones in the printed line, which has DLT-VRN and UDPSERVER for DLT and
  // UDPServer. Value 7 gives an empty name, and 10, past the last kind, is shown as a hex number.
  for (int32_t p : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) names << static_cast<ethernetproto_t>(p) << '|';
  EXPECT_EQ(names.str(), "RUVIREVI|RAW|UTF8|DLT|UDPServer|SpyMode|EsoTrace||MII|TCPServer|<unknown: 0xa>|");
}

TEST(EthernetTraceMessage, TruncationSweep) {
  // Covers the plain, DLT and MII layouts in both directions, so that cuts fall into the
  // identifier, the sub-header and the frame. The sent records carry at least one frame byte,
  // since without one they would be refused even when complete.
  const std::pair<uint16_t, Bytes> records[] = {
      {MSGID_ETHERNET_RX, plainPayload(0, 1, {})},
      {MSGID_ETHERNET_RX, plainPayload(1, 2, {'a', 'b', 'c'})},
      {MSGID_ETHERNET_TX, plainPayload(1, 1, {1, 2, 3, 4})},
      {MSGID_ETHERNET_RX, dltPayload(0, {'A', 'B', 'C', 'D'}, {1, 2})},
      {MSGID_ETHERNET_TX, dltPayload(0, {'A', 'B', 'C', 'D'}, {1, 2, 3})},
      {MSGID_ETHERNET_RX, miiPayload(0, 1, 3, {1, 2, 3})},
      {MSGID_ETHERNET_TX, miiPayload(0, 1, 3, {1, 2, 3})},
  };
  for (const auto& [id, payload] : records) expectTruncationSafe(buildRecord(id, 1, payload));
}

// The payloads are chosen so that nothing is normalised on the way: a full four-letter identifier,
// reserved bytes of zero and a count that equals the frame size. A shorter identifier filled with
// zero bytes, for instance, would come back with blanks.
TEST(EthernetTraceMessage, RecordRoundTrip) {
  expectRecordRoundTrip(buildRecord(MSGID_ETHERNET_RX, 1'500'000, plainPayload(3, 1, {1, 2, 3}), 0x0102));
  expectRecordRoundTrip(buildRecord(MSGID_ETHERNET_TX, 1'500'000, dltPayload(3, {'E', 'C', 'U', '1'}, {9}), 0x0102));
  expectRecordRoundTrip(buildRecord(MSGID_ETHERNET_RX, 1'500'000, miiPayload(3, 0x7F, 2, {8, 9}), 0x0102));
}

}  // namespace

}  // namespace EthernetTraceMessageTest
