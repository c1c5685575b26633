/*
 * Converts CCP DTO records between recorded bytes, a message object and a text line. The parse
 * factory splits the packed nibbles, reads the ECU index and hands the CAN fields to the base
 * class, so the ECU index is the only state added here. Writing and length go to record helpers
 * outside this class, and the writer passes the ECU index along. The text line and the packet
 * queries classify a message by its first data byte, and the return code is looked at only after
 * that byte has been judged.
 */
#include "messages/ccpxcp/CCP_DTO_Message.h"

#include <iomanip>

#include "common/ClientLogHandler.h"
#include "messages/ccpxcp/CcpCodeNames.h"
#include "messages/core/ByteReader.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"

namespace {

constexpr const char* kCCPDTOLengthError = "Invalid CCP_DTO_Message length";
constexpr uint32_t kCCPDTOIdExtendedBit = 0x80000000u;
constexpr uint8_t kPidCommandReturn = 0xFF;
constexpr uint8_t kPidEvent = 0xFE;

}  // namespace

CCP_DTO_Message::CCP_DTO_Message(uint64_t timeStamp) : CANTraceMessageBase(MSGID_CCP_DTO, timeStamp) {}

CCP_DTO_Message::CCP_DTO_Message(uint64_t timeStamp, uint8_t channel, int32_t frameType, uint8_t errorCode,
                                 int32_t frameFormat, uint8_t dataLength, uint32_t id, const uint8_t* data, uint8_t ecu)
    : CANTraceMessageBase(MSGID_CCP_DTO, timeStamp, channel, frameType, errorCode, frameFormat, dataLength, id, data),
      ecu_(ecu) {}

std::unique_ptr<MessageBase> CCP_DTO_Message::parse(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kCCPDTOLengthError);
  auto message = std::make_unique<CCP_DTO_Message>(in.recordTimeStamp());
  message->setFlagWord(in.recordFlagWord());

  // Two fields share this byte: 0x21 gives channel 2 and frame type 1.
  const uint8_t channelAndType = in.readUInt8();
  const uint8_t channel = channelAndType >> 4;
  const uint8_t frameType = channelAndType & 0x0F;
  // The nibble can hold values up to 15, so it is checked before it is stored as a frame type.
  if (frameType > CAN_FRAME_TXRQ) throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "canframe_t", frameType);
  const uint8_t stateAndLength = in.readUInt8();
  const uint8_t state = stateAndLength >> 4;
  message->ecu_ = in.readUInt8();

  // An error frame ends after the ECU byte. The length nibble is ignored and no identifier word is
  // read, so the frame is stored as standard with identifier 0.
  if (frameType == CAN_FRAME_ERROR) {
    message->setFrameFields(channel, frameType, state, CAN_FORMAT_STANDARD, 0);
    return message;
  }
  const size_t dataLength = stateAndLength & 0x0F;
  // The format must be known before the identifier is masked: 0x80000123 is an extended frame,
  // 0x00000123 a standard one.
  const uint32_t word = in.readUInt32BE();
  const int32_t frameFormat = (word & kCCPDTOIdExtendedBit) != 0 ? CAN_FORMAT_EXTENDED : CAN_FORMAT_STANDARD;
  message->setFrameFields(channel, frameType, state, frameFormat, maskCanId(word, frameFormat));
  message->setData(in.readBytes(dataLength), dataLength);
  return message;
}

std::unique_ptr<MessageBase> CCP_DTO_Message::clone() const { return std::make_unique<CCP_DTO_Message>(*this); }

uint32_t CCP_DTO_Message::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeCcpRecord(cursor, capacity, withSync, ecu_, "CCP_DTO_Message::writeToByteArray");
}

uint32_t CCP_DTO_Message::getLength() const { return ccpRecordLength(); }

std::ostream& CCP_DTO_Message::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::fixed | std::ios_base::dec);
  os.fill(' ');
  printMessageHeader(os, *this);
  // The sum is an int, so it prints as a number and index 255 shows as 256. The channel name below
  // keeps the stored index, counted from 0.
  os << "  CCP_DTO " << "    | " << "ECU[" << ecu_ + 1 << "], PID_TYPE[";
  const uint8_t* data = getData();
  if (data[0] == kPidCommandReturn) {
    os << "CRM(";
    printCcpReturnCode(os, data[1]);
    os << ")]; ";
  } else if (data[0] == kPidEvent) {
    os << "EM]; ";
  } else {
    os << "DAQ]; ";
  }
  os << static_cast<unsigned>(getDlc()) << " ";
  if (getDlc() > 8) {
    os << "Error: Invalid DLC!";
  } else {
    os << std::hex << std::setfill('0');
    for (size_t i = 0; i < getDlc(); ++i) {
      if (i != 0) os << ' ';
      // The width applies to one output only and is therefore set for each byte. Without the cast
      // the byte would print as a character; 0x0A shows as "0a".
      os << std::setw(2) << static_cast<unsigned>(data[i]);
    }
    os << std::setfill(' ');
  }
  os << "; CAN[Id=0x" << std::hex << getId() << std::dec << ", Type=";
  printCanFrameFormat(os, getFrameFormat());
  return os << ", Ch=" << getChannel() + 1 << "]";
}

std::string CCP_DTO_Message::getChannelName() const { return "CCP_XCP #" + std::to_string(ecu_); }

int64_t CCP_DTO_Message::getChannelKey() const { return makeChannelKey(BUSID_CCP_XCP, ecu_, getModuleIndex()); }

uint8_t CCP_DTO_Message::getPacketKind() const {
  const uint8_t pid = getData()[0];
  // Both PIDs fold into one kind, so a caller that must tell a command return from an event has to
  // look at data byte 0 itself.
  return pid == kPidCommandReturn || pid == kPidEvent ? kPacketKindReturnOrEvent : kPacketKindDaq;
}

uint8_t CCP_DTO_Message::getReturnCode() const {
  return getPacketKind() == kPacketKindReturnOrEvent ? getData()[1] : 0;
}

std::ostream& printCcpReturnCode(std::ostream& os, uint8_t code) {
  // The message's own lines keep the fallback that stored texts carry.
  const char* name = ccpReturnCodeName(code);
  // Streaming a null character pointer is undefined, so the fallback must be chosen before the
  // output.
  return os << (name != nullptr ? name : "INVALID_COMMAND_RETURN_CODE");
}
