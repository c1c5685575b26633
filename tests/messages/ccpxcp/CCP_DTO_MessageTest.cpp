#include "messages/ccpxcp/CCP_DTO_Message.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageIds.h"
#include "MessageTestCodec.h"
#include "MessageTestSupport.h"

namespace CCP_DTO_MessageTest {

using msgtest::Bytes;

namespace {

constexpr uint64_t kTime = 1500000;
const std::string kHead = "1970-01-01 00:00:01.500000";

// Payload of a data frame: packed channel and frame type, packed state and length, ECU,
// identifier word, data, and the reserved bytes when asked.
Bytes dtoPayload(uint8_t channel, uint8_t frameType, uint8_t state, uint8_t length, uint8_t ecu, uint32_t word,
                 const Bytes& data, bool reserved = true) {
  Bytes p{static_cast<uint8_t>(channel << 4 | frameType), static_cast<uint8_t>(state << 4 | length), ecu};
  msgtest::append32(p, word);
  p.insert(p.end(), data.begin(), data.end());
  if (reserved) p.insert(p.end(), {0, 0});
  return p;
}

std::unique_ptr<CCP_DTO_Message> decode(const Bytes& record) { return msgtest::decodeAs<CCP_DTO_Message>(&CCP_DTO_Message::parse, record); }

struct DtoCase {
  const char* name;
  Bytes payload;
  uint8_t channel;
  int32_t frameType;
  uint8_t state;
  int32_t format;
  uint8_t dlc;
  uint32_t id;
  uint8_t ecu;
  uint8_t packetKind;
  uint8_t returnCode;
  std::string line;  // text after the time-stamp head
  Bytes written;     // payload written back; empty: the payload as read
};

std::vector<DtoCase> dtoCases() {
  return {
      {"command return message", dtoPayload(1, 0, 0, 8, 0, 0x7E1, {0xFF, 0x00, 0x05, 1, 2, 3, 4, 5}), 1, 0, 0,
       CAN_FORMAT_STANDARD, 8, 0x7E1, 0, 0xFE, 0x00,
       "  CCP_DTO     | ECU[1], PID_TYPE[CRM(CMD_OK)]; 8 ff 00 05 01 02 03 04 05; CAN[Id=0x7e1, Type=STANDARD, Ch=2]",
       {}},
      {"return code without name", dtoPayload(0, 0, 0, 3, 2, 0x7E1, {0xFF, 0x12, 0x01}), 0, 0, 0, CAN_FORMAT_STANDARD,
       3, 0x7E1, 2, 0xFE, 0x12,
       "  CCP_DTO     | ECU[3], PID_TYPE[CRM(INVALID_COMMAND_RETURN_CODE)]; 3 ff 12 01; CAN[Id=0x7e1, Type=STANDARD, "
       "Ch=1]",
       {}},
      {"event message", dtoPayload(0, 0, 0, 3, 0, 0x80000100, {0xFE, 0x33, 0x00}), 0, 0, 0, CAN_FORMAT_EXTENDED, 3,
       0x100, 0, 0xFE, 0x33,
       "  CCP_DTO     | ECU[1], PID_TYPE[EM]; 3 fe 33 00; CAN[Id=0x100, Type=EXTENDED, Ch=1]", {}},
      {"DAQ message", dtoPayload(15, 2, 0, 2, 255, 0x321, {0x04, 0xAA}), 15, 2, 0, CAN_FORMAT_STANDARD, 2, 0x321, 255,
       0xFD, 0, "  CCP_DTO     | ECU[256], PID_TYPE[DAQ]; 2 04 aa; CAN[Id=0x321, Type=STANDARD, Ch=16]", {}},
      {"empty DTO is a DAQ message", dtoPayload(0, 0, 0, 0, 0, 0x10, {}), 0, 0, 0, CAN_FORMAT_STANDARD, 0, 0x10, 0, 0xFD,
       0, "  CCP_DTO     | ECU[1], PID_TYPE[DAQ]; 0 ; CAN[Id=0x10, Type=STANDARD, Ch=1]", {}},
      {"standard keeps 11 bits", dtoPayload(0, 0, 0, 0, 0, 0xFFF, {}), 0, 0, 0, CAN_FORMAT_STANDARD, 0, 0x7FF, 0, 0xFD,
       0, "  CCP_DTO     | ECU[1], PID_TYPE[DAQ]; 0 ; CAN[Id=0x7ff, Type=STANDARD, Ch=1]",
       dtoPayload(0, 0, 0, 0, 0, 0x7FF, {})},
      {"data length 12", dtoPayload(0, 0, 3, 12, 0, 0x10, Bytes(12, 0x01)), 0, 0, 3, CAN_FORMAT_STANDARD, 12, 0x10, 0,
       0xFD, 0, "  CCP_DTO     | ECU[1], PID_TYPE[DAQ]; 12 Error: Invalid DLC!; CAN[Id=0x10, Type=STANDARD, Ch=1]", {}},
      {"error frame", {0x21, 0x5F, 0x07, 0x00, 0x00}, 2, 1, 5, CAN_FORMAT_STANDARD, 0, 0, 7, 0xFD, 0,
       "  CCP_DTO     | ECU[8], PID_TYPE[DAQ]; 0 ; CAN[Id=0x0, Type=STANDARD, Ch=3]", {0x21, 0x50, 0x07, 0x00, 0x00}},
      {"error frame without reserved bytes", {0x01, 0x00, 0x00}, 0, 1, 0, CAN_FORMAT_STANDARD, 0, 0, 0, 0xFD, 0, "",
       {0x01, 0x00, 0x00, 0x00, 0x00}},
      {"record without reserved bytes", dtoPayload(0, 0, 0, 1, 1, 0x80000001, {0x09}, false), 0, 0, 0,
       CAN_FORMAT_EXTENDED, 1, 1, 1, 0xFD, 0, "", dtoPayload(0, 0, 0, 1, 1, 0x80000001, {0x09})},
  };
}

}  // namespace

TEST(CCP_DTO_Message, DecodesPrintsAndWritesBack) {
  for (const DtoCase& c : dtoCases()) {
    SCOPED_TRACE(c.name);
    const Bytes record = msgtest::buildRecord(MSGID_CCP_DTO, kTime, c.payload, 0x0102);
    auto m = decode(record);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getMessageId(), MSGID_CCP_DTO);
    EXPECT_EQ(m->getTimeStamp(), kTime);
    EXPECT_EQ(m->getFlagWord(), 0x0102);
    EXPECT_EQ(m->getChannel(), c.channel);
    EXPECT_EQ(m->getCanMessageType(), c.frameType);
    EXPECT_EQ(m->getState(), c.state);
    EXPECT_EQ(m->getFrameFormat(), c.format);
    EXPECT_EQ(m->getDlc(), c.dlc);
    EXPECT_EQ(m->getId(), c.id);
    EXPECT_EQ(m->getEcu(), c.ecu);
    EXPECT_EQ(m->getPacketKind(), c.packetKind);
    EXPECT_EQ(m->getReturnCode(), c.returnCode);
    if (!c.line.empty()) {
      std::ostringstream os;
      m->print(os);
      EXPECT_EQ(os.str(), kHead + c.line);
    }
    // The text line of a DTO is the head alone, as for every message that keeps the base's.
    EXPECT_EQ(m->toString(), kHead);

    const Bytes expected = msgtest::buildRecord(MSGID_CCP_DTO, kTime, c.written.empty() ? c.payload : c.written, 0x0102);
    Bytes written;
    EXPECT_EQ(m->serialize(written, false, false), m->getLength());
    EXPECT_EQ(written, expected);

    msgtest::expectTruncationSafe(record);
  }
}

TEST(CCP_DTO_Message, RejectsFrameTypeAndShortRecords) {
  struct Case {
    const char* name;
    Bytes payload;
    int32_t code;
    std::string text;
  } cases[] = {
      {"frame type 4", dtoPayload(0, 4, 0, 0, 0, 0, {}), 2, "canframe_t"},
      {"frame type 15 before a short record", {0x0F}, 2, "canframe_t"},
      {"no ECU byte", {0x01, 0x00}, 3, "Invalid CCP_DTO_Message length"},
      {"no identifier", {0x00, 0x00, 0x00, 0x00}, 3, "Invalid CCP_DTO_Message length"},
      {"fewer data bytes than the length says", dtoPayload(0, 0, 0, 8, 0, 0x10, {1, 2, 3}, false), 3,
       "Invalid CCP_DTO_Message length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes record = msgtest::buildRecord(MSGID_CCP_DTO, 1, c.payload);
    try {
      CCP_DTO_Message::parse(record.data(), record.size());
      ADD_FAILURE() << "decoded";
    } catch (const InvalidMessageException& e) {
      EXPECT_EQ(e.getCode(), c.code);
      EXPECT_EQ(std::string(e.what()), c.text);
    }
  }
}

// The record packs channel, state and data length into nibbles: a frame whose values do not
// fit is refused rather than written with its neighbouring fields changed.
TEST(CCP_DTO_Message, WriterRefusesValuesBeyondTheirNibbles) {
  const Bytes data(16, 1);
  struct Case {
    const char* name;
    CCP_DTO_Message message;
  } cases[] = {
      {"channel 16", CCP_DTO_Message(kTime, 16, 0, 0, CAN_FORMAT_STANDARD, 1, 0x1, data.data(), 0)},
      {"error code 16", CCP_DTO_Message(kTime, 0, 0, 16, CAN_FORMAT_STANDARD, 1, 0x1, data.data(), 0)},
      {"16 data bytes", CCP_DTO_Message(kTime, 0, 0, 0, CAN_FORMAT_STANDARD, 16, 0x1, data.data(), 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes written{9, 9};
    EXPECT_EQ(c.message.serialize(written, false, true), 0u);
    EXPECT_EQ(written, (Bytes{9, 9}));
  }
  const CCP_DTO_Message fits(kTime, 15, 0, 15, CAN_FORMAT_STANDARD, 15, 0x1, data.data(), 0);
  Bytes written;
  EXPECT_EQ(fits.serialize(written, false, false), 36u);
}

TEST(CCP_DTO_Message, NeverEqualToAnotherDto) {
  const uint8_t data[1] = {0xFF};
  const CCP_DTO_Message a(kTime, 0, 0, 0, CAN_FORMAT_STANDARD, 1, 0x1, data, 0);
  EXPECT_FALSE(a.equals(a));
  EXPECT_FALSE(a.equals(*a.clone()));
  // A CAN frame compares its own fields only against CAN frames.
  EXPECT_FALSE(CANExtTraceMessage(kTime, 0, 0, 0, CAN_FORMAT_STANDARD, 1, 0x1, data).equals(a));
}

TEST(CCP_DTO_Message, CloneKeepsEcuAndChannelIdentity) {
  const uint8_t data[2] = {0xFE, 0x10};
  CCP_DTO_Message m(kTime, 3, 0, 0, CAN_FORMAT_STANDARD, 2, 0x1, data, 4);
  m.setModuleIndex(2);
  const auto copy = m.clone();
  auto* dto = dynamic_cast<CCP_DTO_Message*>(copy.get());
  ASSERT_NE(dto, nullptr);
  EXPECT_EQ(dto->getEcu(), 4);
  EXPECT_EQ(dto->getReturnCode(), 0x10);
  EXPECT_EQ(dto->getChannelName(), "CCP_XCP #4");
  EXPECT_EQ(dto->getChannelKey(), makeChannelKey(11, 4, 2));
  m.shiftChannel(5);  // the base's: nothing moves
  EXPECT_EQ(m.getChannel(), 3);
  EXPECT_EQ(m.getEcu(), 4);
}

TEST(CCP_DTO_Message, ReturnCodeNames) {
  auto name = [](uint8_t code) {
    std::ostringstream os;
    printCcpReturnCode(os, code);
    return os.str();
  };
  EXPECT_EQ(name(0x00), "CMD_OK");
  EXPECT_EQ(name(0x19), "ERR-C1_STATUS_REQUEST");
  EXPECT_EQ(name(0x36), "ERR-C3_RSC_FCT_NOT_AVAILABLE");
  EXPECT_EQ(name(0x01), "INVALID_COMMAND_RETURN_CODE");
  EXPECT_EQ(name(0x12), "INVALID_COMMAND_RETURN_CODE");
}

}  // namespace CCP_DTO_MessageTest
