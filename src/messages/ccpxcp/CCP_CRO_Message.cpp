/*
 * Reads, writes and prints a CCP command as one CAN frame plus the number of an ECU channel.
 * create unpacks the nibble-packed record; writing and the length word are left to writeCcpRecord
 * and ccpRecordLength of the base, so the layout read here must match theirs. The channel name and
 * key are built from the ECU channel, not from the CAN channel that the base uses.
 */
#include "messages/ccpxcp/CCP_CRO_Message.h"

#include <iomanip>
#include <sstream>

#include "common/ClientLogHandler.h"
#include "messages/ccpxcp/CcpCodeNames.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"

namespace {

constexpr const char* kCCPCROLengthError = "Invalid CCP_CRO_Message length";
constexpr uint32_t kCCPCROIdExtendedBit = 0x80000000u;

}  // namespace

CCP_CRO_Message::CCP_CRO_Message(uint64_t timeStamp) : CANTraceMessageBase(MSGID_CCP_CRO, timeStamp) {}

CCP_CRO_Message::CCP_CRO_Message(uint64_t timeStamp, uint8_t channel, int32_t frameType, uint8_t errorState,
                                 int32_t frameFormat, uint8_t dataLength, uint32_t id, const uint8_t* data,
                                 uint8_t ecuChannel)
    : CANTraceMessageBase(MSGID_CCP_CRO, timeStamp, channel, frameType, errorState, frameFormat, dataLength, id, data),
      ecuChannel_(ecuChannel) {}

std::unique_ptr<MessageBase> CCP_CRO_Message::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kCCPCROLengthError);
  const uint8_t channelAndType = in.readUInt8();
  const uint8_t stateAndLength = in.readUInt8();
  const uint8_t ecuChannel = in.readUInt8();
  // A byte of 0x32 unpacks to channel 3 and frame type 2, a transmitted frame.
  const uint8_t channel = channelAndType >> 4;
  const uint8_t frameType = channelAndType & 0x0F;
  const uint8_t state = stateAndLength >> 4;
  if (frameType > CAN_FRAME_TXRQ) {
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "canframe_t", frameType);
  }
  auto message = std::make_unique<CCP_CRO_Message>(in.recordTimeStamp());
  message->ecuChannel_ = ecuChannel;
  if (frameType == CAN_FRAME_ERROR) {
    // The length nibble is ignored for an error frame; the data length stays 0 from the
    // constructor.
    message->setFrameFields(channel, frameType, state, CAN_FORMAT_STANDARD, 0);
  } else {
    const size_t dataLength = stateAndLength & 0x0F;
    const uint32_t word = in.readUInt32BE();
    const int32_t frameFormat = (word & kCCPCROIdExtendedBit) != 0 ? CAN_FORMAT_EXTENDED : CAN_FORMAT_STANDARD;
    // setFrameFields stores the identifier as given, so bit 31 has to be masked off first:
    // 0x80000123 becomes 0x123 in extended format.
    message->setFrameFields(channel, frameType, state, frameFormat, maskCanId(word, frameFormat));
    message->setData(in.readBytes(dataLength), dataLength);
  }
  message->setFlagWord(in.recordFlagWord());
  return message;
}

std::unique_ptr<MessageBase> CCP_CRO_Message::clone() const { return std::make_unique<CCP_CRO_Message>(*this); }

uint32_t CCP_CRO_Message::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeCcpRecord(cursor, capacity, withSync, ecuChannel_, "CCP_CRO_Message::writeToByteArray");
}

uint32_t CCP_CRO_Message::getLength() const { return ccpRecordLength(); }

std::ostream& CCP_CRO_Message::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec);
  os.fill(' ');
  printMessageHeader(os, *this);
  os << "  CCP_CRO " << "    | " << "ECU[" << ecuChannel_ + 1 << "]";
  const uint8_t* data = getData();
  // The cast selects the operator<< below, which prints the command's name. Without data there is
  // no command byte to name.
  if (getDlc() != 0) os << "; CRO_CMD[" << static_cast<cmdCode_t>(data[0]) << "]; ";
  os << unsigned{getDlc()} << " ";
  // The length nibble and the constructor admit more than the 8 bytes of a classic CAN frame; the
  // bytes are then not listed.
  if (getDlc() > 8) {
    os << "Error: Invalid DLC!";
  } else {
    os << std::hex << std::setfill('0');
    for (size_t i = 0; i < getDlc(); ++i) {
      if (i != 0) os << ' ';
      os << std::setw(2) << unsigned{data[i]};
    }
    os << std::setfill(' ');
  }
  // hex is set again because the branch for an invalid length leaves the stream in decimal; dec
  // then returns for the channel number.
  os << "; CAN[Id=0x" << std::hex << getId() << std::dec << ", Type=";
  printCanFrameFormat(os, getFrameFormat());
  return os << ", Ch=" << getChannel() + 1 << "]";
}

std::string CCP_CRO_Message::toString() const { return printedLine(); }

std::string CCP_CRO_Message::getChannelName() const { return "CCP_XCP #" + std::to_string(ecuChannel_); }

int64_t CCP_CRO_Message::getChannelKey() const { return makeChannelKey(BUSID_CCP_XCP, ecuChannel_, getModuleIndex()); }

std::ostream& operator<<(std::ostream& os, CCP_CRO_Message::cmdCode_t code) {
  const char* name = ccpCommandName(code);
  // The name can be null for a code that has none, and streaming a null const char* is undefined.
  return os << (name != nullptr ? name : "INVALID_COMMAND_CODE");
}

std::ostream& operator<<(std::ostream& os, const CCP_CRO_Message& message) { return message.print(os); }
