/*
 * Checks the CAN trace message from raw record to fields, text and back to bytes, then its
 * refusals, equality, channel keys, buffer copy and stream handling. Payloads are assembled by
 * small helpers, wrapped into records and parsed; a table drives the main decode test, and each
 * row also states what must be written back when that differs from the input. A malformed record
 * makes the parser throw, whereas the registered factory turns the same failure into a message
 * that keeps the error. The data-length codes are finally compared with python-can when Python can
 * run it.
 */
#include "messages/can/CANExtTraceMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "messages/core/BufferMismatchException.h"
#include "messages/ccpxcp/CCP_DTO_Message.h"
#include "messages/core/InvalidMessage.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageIds.h"
#include "support/TempDir.h"
#include "MessageTestCodec.h"
#include "MessageTestSupport.h"

namespace CANExtTraceMessageTest {

using msgtest::Bytes;

namespace {

constexpr uint64_t kTime = 1500000;  // 1970-01-01 00:00:01.500000
const std::string kHead = "1970-01-01 00:00:01.500000";

// Bytes count up from first and wrap after 0xFF: sequence(64, 0xC0) runs from 0xC0 to exactly
// 0xFF. Distinct neighbours make a shifted or repeated byte visible.
Bytes sequence(size_t n, uint8_t first) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

// Payload of a data frame: channel, frame type, state, data length byte, identifier word,
// data.
Bytes dataFramePayload(uint8_t channel, uint8_t frameType, uint8_t state, uint8_t lengthByte, uint32_t word,
                       const Bytes& data) {
  // lengthByte is written as given and not taken from data.size(), so a case can announce 8 bytes
  // and supply 4. The part before the data is 8 bytes long.
  Bytes p{channel, frameType, state, lengthByte};
  msgtest::append32(p, word);
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

// The record followed by n more bytes, as in a buffer of several records.
Bytes withTail(Bytes record, size_t n) {
  // The length word inside the record is left as it was, so the added bytes lie outside the
  // record.
  record.insert(record.end(), n, 0x5A);
  return record;
}

Bytes withoutTail(Bytes record, size_t n) {
  // n must not exceed the record's size, as the unsigned subtraction would wrap. The length word
  // is not adjusted and so announces more than is there.
  record.resize(record.size() - n);
  return record;
}

std::unique_ptr<CANExtTraceMessage> decode(const Bytes& record) { return msgtest::decodeAs<CANExtTraceMessage>(&CANExtTraceMessage::parse, record); }

// Expected values are those after decoding: dlc is clipped to 64 and id is masked to its format.
// An empty line skips the text check.
struct FrameCase {
  const char* name;
  Bytes payload;
  uint8_t channel;
  int32_t frameType;
  uint8_t state;
  int32_t format;
  uint8_t dlc;
  uint32_t id;
  Bytes data;
  std::string line;  // text after the time-stamp head
  Bytes written;     // payload written back; empty: the payload as read
};

// The two top bits of the identifier word choose the format: neither is standard, bit 31 extended,
// bit 30 FD standard, both FD extended. 0xC0000123 is thus FD extended with identifier 0x123. The
// identifier is then cut to 11 or 29 bits, so the standard word 0x1FFF reads as 0x7FF and is
// written back that way.
std::vector<FrameCase> frameCases() {
  const Bytes eight = sequence(8, 0x11);
  const Bytes sixtyFour = sequence(64, 0x80);
  // The state byte carries an error code in its low nibble, BRS in bit 6 and ESI in bit 7: 0xC6
  // prints CRC, ESI and BRS. An unknown error code such as 0x0F is accepted and printed as
  // unknown. An error frame ends its meaning at the state; the three bytes behind it are ignored
  // on reading and written as zeros. The text counts channels from 1, so channel 255 prints as CAN
  // #256.
  return {
      {"standard Rx", dataFramePayload(0, 0, 0, 8, 0x123, eight), 0, 0, 0, CAN_FORMAT_STANDARD, 8, 0x123, eight,
       "  CAN #1      | STANDARD Rx   00000123   8 11 12 13 14 15 16 17 18", {}},
      {"bit 31 is extended", dataFramePayload(1, 2, 0, 2, 0x80000123, {0xAB, 0x01}), 1, 2, 0, CAN_FORMAT_EXTENDED, 2,
       0x123, {0xAB, 0x01}, "  CAN #2      | EXTENDED Tx   00000123   2 ab 01", {}},
      {"bit 30 is FD standard", dataFramePayload(2, 0, 0, 1, 0x40000123, {0x7F}), 2, 0, 0, CAN_FORMAT_FD_STD, 1, 0x123,
       {0x7F}, "  CAN #3      | FD_STD Rx   00000123   1 7f", {}},
      {"both bits are FD extended", dataFramePayload(3, 0, 0x40, 1, 0xC0000123, {0x01}), 3, 0, 0x40,
       CAN_FORMAT_FD_EXT, 1, 0x123, {0x01}, "  CAN #4      | FD_EXT Rx    [ BRS ]00000123   1 01", {}},
      {"standard keeps 11 bits", dataFramePayload(0, 0, 0, 0, 0x1FFF, {}), 0, 0, 0, CAN_FORMAT_STANDARD, 0, 0x7FF, {},
       "  CAN #1      | STANDARD Rx   000007ff   0 ", dataFramePayload(0, 0, 0, 0, 0x7FF, {})},
      {"extended keeps 29 bits", dataFramePayload(0, 0, 0, 0, 0x9FFFFFFF, {}), 0, 0, 0, CAN_FORMAT_EXTENDED, 0,
       0x1FFFFFFF, {}, "  CAN #1      | EXTENDED Rx   1fffffff   0 ", {}},
      {"error frame ignores what follows the state", {0x02, 0x01, 0x03, 0xAA, 0xBB, 0xCC}, 2, 1, 3,
       CAN_FORMAT_STANDARD, 0, 0, {}, "  CAN #3      | STANDARD Error Frame [error=ACKNOWLEDGE]",
       {0x02, 0x01, 0x03, 0x00, 0x00, 0x00}},
      {"error frame of six bytes exactly", {0xFF, 0x01, 0x0F, 0x00, 0x00, 0x00}, 255, 1, 0x0F, CAN_FORMAT_STANDARD, 0,
       0, {}, "  CAN #256    | STANDARD Error Frame [error=<unknown: 0xf>]", {}},
      {"data length 200 is taken as 64", dataFramePayload(0, 0, 0, 200, 0xC0000042, sixtyFour), 0, 0, 0,
       CAN_FORMAT_FD_EXT, 64, 0x42, sixtyFour, "",  // line checked elsewhere
       dataFramePayload(0, 0, 0, 64, 0xC0000042, sixtyFour)},
      {"Tx with error code, ESI and BRS", dataFramePayload(9, 2, 0xC6, 1, 0x80000001, {0x00}), 9, 2, 0xC6,
       CAN_FORMAT_EXTENDED, 1, 1, {0x00}, "  CAN #10     | EXTENDED Tx   [error=CRC]  [ ESI BRS ]00000001   1 00", {}},
      {"transmit request without data", dataFramePayload(0, 3, 0x80, 0, 0x7FF, {}), 0, 3, 0x80, CAN_FORMAT_STANDARD, 0,
       0x7FF, {}, "  CAN #1      | STANDARD TxRq  [ ESI ]000007ff   0 ", {}},
  };
}

}  // namespace

// Record bytes in, fields and text line out, bytes back.
TEST(CANExtTraceMessage, DecodesPrintsAndWritesBack) {
  for (const FrameCase& c : frameCases()) {
    SCOPED_TRACE(c.name);
    const Bytes record = msgtest::buildRecord(MSGID_CAN_EXT, kTime, c.payload, 0xBEEF);
    auto m = decode(record);
    // Stops here on a null result, since the lines below dereference it.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getMessageId(), MSGID_CAN_EXT);
    EXPECT_EQ(m->getTimeStamp(), kTime);
    EXPECT_EQ(m->getFlagWord(), 0xBEEF);
    EXPECT_EQ(m->getChannel(), c.channel);
    EXPECT_EQ(m->getCanMessageType(), c.frameType);
    EXPECT_EQ(m->getState(), c.state);
    EXPECT_EQ(m->getFrameFormat(), c.format);
    EXPECT_EQ(m->getDlc(), c.dlc);
    EXPECT_EQ(m->getId(), c.id);
    EXPECT_EQ(Bytes(m->getData(), m->getData() + m->getDlc()), c.data);
    if (!c.line.empty()) {
      EXPECT_EQ(m->toString(), kHead + c.line);
      std::ostringstream os;
      m->print(os);
      EXPECT_EQ(os.str(), m->toString());
    }

    // A row with an empty written payload must come back byte for byte; the others come back
    // normalized, such as length byte 200 becoming 64.
    const Bytes expected = msgtest::buildRecord(MSGID_CAN_EXT, kTime, c.written.empty() ? c.payload : c.written, 0xBEEF);
    Bytes written;
    EXPECT_EQ(m->serialize(written, false, false), m->getLength());
    EXPECT_EQ(written, expected);
    // The reported length does not count the two-byte length word.
    EXPECT_EQ(m->getLength() + 2, expected.size());

    msgtest::expectTruncationSafe(record);
  }
}

TEST(CANExtTraceMessage, ErrorFrameIsWrittenWithLengthWord18) {
  const uint8_t data[3] = {1, 2, 3};
  // Format, identifier and data are given on purpose: none of them may reach the bytes of an error
  // frame.
  const CANExtTraceMessage m(kTime, 0, CAN_FRAME_ERROR, CAN_ERR_STUFF, CAN_FORMAT_EXTENDED, 3, 0x123, data);
  // 12 header bytes plus the six payload bytes of an error frame.
  EXPECT_EQ(m.getLength(), 18u);
  Bytes written;
  // With the second argument set, the two bytes 0x55 0xAA go in front of the record. The return
  // value still is 18, although 22 bytes are written: neither this pair nor the length word is
  // counted.
  ASSERT_EQ(m.serialize(written, true, false), 18u);
  // After 0x55 0xAA come length 0x0012, message id 0x000B, a zero flag word and the 8-byte time
  // ending in 0x16E360, which is 1500000. The payload follows: channel 0, frame type 1, state 1
  // and three zeros.
  EXPECT_EQ(written, (Bytes{0x55, 0xAA, 0x00, 0x12, 0x00, 0x0B, 0, 0, 0, 0, 0, 0, 0x00, 0x16, 0xE3, 0x60, 0x00,
                            0x01, 0x01, 0x00, 0x00, 0x00}));
}

TEST(CANExtTraceMessage, RejectsBadFieldsAndShortRecords) {
  // Code 2 reports a value that is not allowed, code 3 a record that is too short. The value is
  // the offending number for the two enum checks and 0 otherwise, also for identifier bit 29.
  struct Case {
    const char* name;
    Bytes record;
    int32_t code;
    std::string text;
    int32_t value;
  } cases[] = {
      {"frame type 4", msgtest::buildRecord(MSGID_CAN_EXT, 1, dataFramePayload(0, 4, 0, 0, 0, {})), 2, "canframe_t", 4},
      {"state bit 4", msgtest::buildRecord(MSGID_CAN_EXT, 1, dataFramePayload(0, 0, 0x10, 0, 0, {})), 2,
       "canstaterr_t", 0x10},
      {"state bit 5 on an error frame", msgtest::buildRecord(MSGID_CAN_EXT, 1, {0, 1, 0x20, 0, 0, 0}), 2,
       "canstaterr_t", 0x20},
      {"identifier bit 29", msgtest::buildRecord(MSGID_CAN_EXT, 1, dataFramePayload(0, 0, 0, 0, 0x20000000, {})), 2,
       "CAN-ID bit 29 set", 0},
      {"error frame without state", msgtest::buildRecord(MSGID_CAN_EXT, 1, {0, 1}), 3,
       "Invalid CANExtTraceMessage length", 0},
      {"data frame without identifier", msgtest::buildRecord(MSGID_CAN_EXT, 1, {0, 0, 0, 0, 0x00, 0x01}), 3,
       "Invalid CANExtTraceMessage length", 0},
      {"fewer data bytes than the length says",
       msgtest::buildRecord(MSGID_CAN_EXT, 1, dataFramePayload(0, 0, 0, 8, 0x123, {1, 2, 3, 4})), 3,
       "Invalid CANExtTraceMessage length", 0},
      {"length byte 200 with 8 data bytes",
       msgtest::buildRecord(MSGID_CAN_EXT, 1, dataFramePayload(0, 0, 0, 200, 0x123, sequence(8, 0))), 3,
       "Invalid CANExtTraceMessage length", 0},
      {"frame type 4 in a record that ends after it", msgtest::buildRecord(MSGID_CAN_EXT, 1, {0, 4}), 2, "canframe_t",
       4},
      {"bytes behind the record are not its data",
       withTail(msgtest::buildRecord(MSGID_CAN_EXT, 1, dataFramePayload(0, 0, 0, 8, 0x123, {1, 2, 3, 4})), 16), 3,
       "Invalid CANExtTraceMessage length", 0},
      {"a length word beyond the bytes given",
       withoutTail(msgtest::buildRecord(MSGID_CAN_EXT, 1, dataFramePayload(0, 0, 0, 8, 0x123, sequence(8, 0))), 1), 3,
       "Invalid CANExtTraceMessage length", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      CANExtTraceMessage::parse(c.record.data(), c.record.size());
      // Reached if the parser accepts the record, which is the failure here.
      ADD_FAILURE() << "decoded";
    } catch (const InvalidMessageException& e) {
      EXPECT_EQ(e.getCode(), c.code);
      EXPECT_EQ(std::string(e.what()), c.text);
      EXPECT_EQ(e.getValue(), c.value);
    }
  }
}

TEST(CANExtTraceMessage, RegisteredFactoryKeepsRejectedRecordsAsInvalidMessages) {
  // createMessage depends on the registered factories, so this has to come first.
  msgtest::registerFactoriesForTest();
  const Bytes record = msgtest::buildRecord(MSGID_CAN_EXT, 7, dataFramePayload(0, 5, 0, 0, 0, {}));
  std::unique_ptr<MessageBase> m = createMessage(record.data(), record.size());
  // The cast gives null if the factory returned anything else, and the assertion then stops the
  // test before invalid is used.
  auto* invalid = dynamic_cast<InvalidMessage*>(m.get());
  ASSERT_NE(invalid, nullptr);
  EXPECT_EQ(invalid->getErrorCode(), 2);
  EXPECT_EQ(invalid->getInvalidEnumTypeName(), "canframe_t");
  EXPECT_EQ(invalid->getInvalidEnumValue(), 5);

  const Bytes good = msgtest::buildRecord(MSGID_CAN_EXT, 7, dataFramePayload(0, 0, 0, 1, 0x10, {0x42}));
  // Assigning to m destroys the message that invalid points to, so invalid must not be used from
  // here on.
  m = createMessage(good.data(), good.size());
  EXPECT_NE(dynamic_cast<CANExtTraceMessage*>(m.get()), nullptr);
}

TEST(CANExtTraceMessage, EqualityIgnoresFormatButNotContent) {
  const uint8_t data[2] = {1, 2};
  const CANExtTraceMessage standard(kTime, 1, 0, 0, CAN_FORMAT_STANDARD, 2, 0x123, data);
  const CANExtTraceMessage fd(kTime, 1, 0, 0, CAN_FORMAT_FD_STD, 2, 0x123, data);
  // The frame format is left out of the comparison; time, channel, frame type and data count, as
  // the cases below show one at a time.
  EXPECT_TRUE(standard.equals(fd));
  EXPECT_TRUE(standard.equals(*standard.clone()));

  const uint8_t other[2] = {1, 3};
  EXPECT_FALSE(standard.equals(CANExtTraceMessage(kTime, 1, 0, 0, CAN_FORMAT_STANDARD, 2, 0x123, other)));
  EXPECT_FALSE(standard.equals(CANExtTraceMessage(kTime + 1, 1, 0, 0, CAN_FORMAT_STANDARD, 2, 0x123, data)));
  EXPECT_FALSE(standard.equals(CANExtTraceMessage(kTime, 2, 0, 0, CAN_FORMAT_STANDARD, 2, 0x123, data)));
  EXPECT_FALSE(standard.equals(CANExtTraceMessage(kTime, 1, 2, 0, CAN_FORMAT_STANDARD, 2, 0x123, data)));
  // A CCP data frame with the same CAN content is another kind of message.
  EXPECT_FALSE(standard.equals(CCP_DTO_Message(kTime, 1, 0, 0, CAN_FORMAT_STANDARD, 2, 0x123, data, 0)));
}

TEST(CANExtTraceMessage, ConstructorMasksIdentifierAndClipsLength) {
  // 70 bytes, as many as the length passed below, so the source covers the full request even
  // though 64 are kept.
  const Bytes data = sequence(70, 0);
  const CANExtTraceMessage m(kTime, 0, 0, 0, CAN_FORMAT_STANDARD, 70, 0xFFFFFFFF, data.data());
  EXPECT_EQ(m.getId(), 0x7FFu);
  EXPECT_EQ(m.getDlc(), 64);
  EXPECT_EQ(CANTraceMessageBase::maskCanId(0xFFFFFFFF, CAN_FORMAT_FD_EXT), 0x1FFFFFFFu);
  EXPECT_EQ(CANTraceMessageBase::maskCanId(0xFFFFFFFF, CAN_FORMAT_FD_STD), 0x7FFu);

  const CANExtTraceMessage errorFrame(kTime, 0, CAN_FRAME_ERROR, 0, CAN_FORMAT_STANDARD, 4, 0, data.data());
  // The source starts 0, 1, 2, 3, so four zeros show that an error frame does not take over the
  // data it is given.
  EXPECT_EQ(Bytes(errorFrame.getData(), errorFrame.getData() + 4), Bytes(4, 0));
}

TEST(CANExtTraceMessage, ChannelNameKeyAndShift) {
  CANExtTraceMessage m(kTime, 0, 0, 0, CAN_FORMAT_STANDARD, 0, 0x1, nullptr);
  m.setModuleIndex(3);
  // Name and key use the channel counted from 0, while the text line shows the same channel as CAN
  // #1.
  EXPECT_EQ(m.getChannelName(), "CAN #0");
  EXPECT_EQ(m.getChannelKey(), makeChannelKey(1, 0, 3));
  EXPECT_NE(m.toString().find("CAN #1 "), std::string::npos);
  // The channel is one byte and wraps: 0 + 257 gives 1, and 1 - 2 gives 255.
  m.shiftChannel(257);
  EXPECT_EQ(m.getChannel(), 1);
  m.shiftChannel(-2);
  EXPECT_EQ(m.getChannel(), 255);
}

// Routing reads a CAN frame's key from the message header (channelKey), not through
// getChannelKey: both must give the same key however the message was made or changed since,
// and a CCP frame, which shares the CAN fields, keeps its own.
TEST(CANExtTraceMessage, RoutingKeyIsTheClassKeyThroughEveryChange) {
  CANExtTraceMessage made(kTime, 5, 0, 0, CAN_FORMAT_STANDARD, 0, 0x1, nullptr);
  made.setModuleIndex(7);
  // A copy of that frame, then changed.
  const auto changed = [&made](std::function<void(CANExtTraceMessage&)> change) {
    return [&made, change] {
      auto m = std::make_unique<CANExtTraceMessage>(made);
      change(*m);
      return m;
    };
  };
  // A CCP data frame of ECU 4 on CAN channel 2.
  const auto ccp = [] {
    return std::make_unique<CCP_DTO_Message>(kTime, 2, 0, 0, CAN_FORMAT_STANDARD, 0, 0x10, nullptr, 4);
  };
  struct Case {
    const char* name;
    std::function<std::unique_ptr<MessageBase>()> message;
    int64_t key;
  };
  // Keys are built from bus, channel and module index. A CCP frame uses its ECU channel, 4, and
  // not its CAN channel, 2. In the row with the highest module index, all 32 bits of the index
  // must survive in the key.
  const std::vector<Case> cases = {
      {"made empty", [] { return std::make_unique<CANExtTraceMessage>(); }, makeChannelKey(BUSID_CAN, 0, 0)},
      {"made from fields", changed([](CANExtTraceMessage&) {}), makeChannelKey(BUSID_CAN, 5, 7)},
      {"decoded",
       [] {
         std::unique_ptr<MessageBase> m =
             decode(msgtest::buildRecord(MSGID_CAN_EXT, kTime, dataFramePayload(9, 0, 0, 0, 0x5, {})));
         m->setModuleIndex(2);
         return m;
       },
       makeChannelKey(BUSID_CAN, 9, 2)},
      {"cloned", [&made] { return made.clone(); }, makeChannelKey(BUSID_CAN, 5, 7)},
      {"assigned",
       [&made] {
         auto m = std::make_unique<CANExtTraceMessage>();
         *m = made;
         return m;
       },
       makeChannelKey(BUSID_CAN, 5, 7)},
      {"channel set", changed([](CANExtTraceMessage& m) { m.setChannel(200); }), makeChannelKey(BUSID_CAN, 200, 7)},
      {"channel shifted", changed([](CANExtTraceMessage& m) { m.shiftChannel(3); }), makeChannelKey(BUSID_CAN, 8, 7)},
      {"highest module index", changed([](CANExtTraceMessage& m) { m.setModuleIndex(0xFFFFFFFF); }),
       makeChannelKey(BUSID_CAN, 5, 0xFFFFFFFF)},
      {"CCP data frame",
       [&ccp] {
         auto m = ccp();
         m->setModuleIndex(1);
         return m;
       },
       makeChannelKey(BUSID_CCP_XCP, 4, 1)},
      {"CCP data frame given a CAN frame's fields",
       [&ccp, &made] {
         auto m = ccp();
         // Assigns just the shared CAN part. The module index 7 comes along with it, but the ECU
         // channel and the bus stay those of the CCP frame, so the stored key must not be taken
         // over from the CAN frame.
         static_cast<CANTraceMessageBase&>(*m) = made;
         return m;
       },
       makeChannelKey(BUSID_CCP_XCP, 4, 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<MessageBase> m = c.message();
    EXPECT_EQ(m->getChannelKey(), c.key);
    // The header key that routing reads; it has to follow every setter, copy and assignment above
    // without a call to getChannelKey.
    EXPECT_EQ(m->channelKey(), c.key);
  }
}

TEST(CANExtTraceMessage, CopyDataChecksTheBuffer) {
  const uint8_t data[3] = {7, 8, 9};
  const CANExtTraceMessage m(kTime, 0, 0, 0, CAN_FORMAT_STANDARD, 3, 0x1, data);
  uint8_t buffer[3] = {0, 0, 0};
  EXPECT_THROW(m.copyData(buffer, 2), BufferMismatchException);
  // The size is checked before copying, so a refused call leaves no partial data behind.
  EXPECT_EQ(buffer[0], 0);
  m.copyData(buffer, 3);
  EXPECT_EQ(Bytes(buffer, buffer + 3), Bytes(data, data + 3));
  try {
    m.copyData(buffer, 0);
  } catch (const BufferMismatchException& e) {
    EXPECT_STREQ(e.what(), "CANTraceMessageBase too long");
  }
}

TEST(CANExtTraceMessage, NameTables) {
  // Takes any printer with the signature (stream, value) and returns what it wrote.
  auto text = [](auto printer, int32_t value) {
    std::ostringstream os;
    printer(os, value);
    return os.str();
  };
  EXPECT_EQ(text(printCanMessageType, 2), "TXMESSAGE");
  // The fallback texts differ between the tables: frame type and format print fixed words, while
  // the error code prints its number in hex.
  EXPECT_EQ(text(printCanMessageType, 4), "<UNKNOWN>");
  EXPECT_EQ(text(printCanFrameFormat, 3), "FD_EXT");
  EXPECT_EQ(text(printCanFrameFormat, -1), "UNKNOWN");
  EXPECT_EQ(text(printCanErrorCode, 5), "BIT0");
  EXPECT_EQ(text(printCanErrorCode, 8), "<unknown: 0x8>");
}

TEST(CANExtTraceMessage, LongFdFramePrintsAllBytes) {
  const Bytes data = sequence(64, 0xC0);
  const CANExtTraceMessage m(kTime, 0, 0, 0, CAN_FORMAT_FD_EXT, 64, 0x42, data.data());
  // The length is right-aligned in three columns, hence two spaces before 64. The first data byte
  // is already in this string, so the loop starts at 1.
  std::string expected = kHead + "  CAN #1      | FD_EXT Rx   00000042  64 c0";
  for (int i = 1; i < 64; ++i) {
    std::ostringstream os;
    os << ' ' << std::hex << 0xC0 + i;
    expected += os.str();
  }
  EXPECT_EQ(m.toString(), expected);
}

TEST(CANExtTraceMessage, PrintLeavesTheStreamAsItWas) {
  const CANExtTraceMessage m(kTime, 0, 0, 0, CAN_FORMAT_STANDARD, 0, 0x1, nullptr);
  std::ostringstream os;
  // Sets flags and a fill character that differ from the defaults, so that a print which merely
  // reset the stream would be caught.
  os << std::hex << std::uppercase << std::left;
  os.fill('*');
  const auto flags = os.flags();
  m.print(os);
  EXPECT_EQ(os.flags(), flags);
  EXPECT_EQ(os.fill(), '*');
}

// The DLC code of every data length, against python-can's mapping.
TEST(CANExtTraceMessage, DlcCodesMatchPythonCan) {
  // These checks run without Python. Format 3 is FD extended. A length with no code of its own
  // takes the next larger one: 10 bytes give code 9, which stands for 12.
  EXPECT_EQ(CANExtTraceMessage(0, 0, 0, 0, 3, 8, 0, nullptr).getDlcCode(), 8);
  EXPECT_EQ(CANExtTraceMessage(0, 0, 0, 0, 3, 10, 0, nullptr).getDlcCode(), 9);
  EXPECT_EQ(CANExtTraceMessage(0, 0, 0, 0, 3, 32, 0, nullptr).getDlcCode(), 13);
  EXPECT_EQ(CANExtTraceMessage(0, 0, 0, 0, 3, 64, 0, nullptr).getDlcCode(), 15);

  testsupport::TempDir dir;
  std::string output;
  const int rc = testsupport::runPython(
      dir, "-c 'import can.util as u; print(\" \".join(str(u.len2dlc(n)) for n in range(65)))'", &output);
  // A missing python-can skips the comparison instead of failing it; the four checks above have
  // run by then.
  if (rc != 0) GTEST_SKIP() << "python3-can not available: " << output;
  std::istringstream in(output);
  for (int n = 0; n <= 64; ++n) {
    int code = -1;
    // Ends the test if Python printed fewer than 65 numbers, so no code is compared with a missing
    // one.
    ASSERT_TRUE(in >> code) << output;
    EXPECT_EQ(CANExtTraceMessage(0, 0, 0, 0, 3, static_cast<uint8_t>(n), 0, nullptr).getDlcCode(), code) << n;
  }
}

}  // namespace CANExtTraceMessageTest
