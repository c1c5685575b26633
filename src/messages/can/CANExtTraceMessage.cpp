/*
 * Turns records of message ID 0x0B into CAN or CAN FD frames and back, and formats them as a line
 * of text. parse reads a complete record in place and leaves one whose extent does not suffice to
 * parseChecked, which reads the same fields in the same order through a ByteReader; a rule changed
 * in one must be changed in the other. Both end in the constructor that takes a DecodedFrame.
 * writeToByteArray and getLength both branch on the frame type and have to agree on the layout.
 */
#include "messages/can/CANExtTraceMessage.h"

#include <iomanip>
#include <sstream>

#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"
#include "messages/core/TraceRecord.h"

namespace {

constexpr const char* kCANExtLengthError = "Invalid CANExtTraceMessage length";

constexpr uint32_t kCANExtIdExtendedBit = 0x80000000u;
constexpr uint32_t kIdFdBit = 0x40000000u;
constexpr uint32_t kIdReservedBit = 0x20000000u;

// Identifier format from bits 31 (extended) and 30 (CAN FD) of the identifier word. The formats
// count 0-3 as the two bits do (FD twice, extended once), so the format is computed, not
// branched on.
int32_t formatOfIdWord(uint32_t word) {
  static_assert(CAN_FORMAT_STANDARD == 0 && CAN_FORMAT_EXTENDED == 1 && CAN_FORMAT_FD_STD == 2 &&
                CAN_FORMAT_FD_EXT == 3);
  // Bit 30 moves down to value 2 and bit 31 to value 1: the word 0xC0000123 gives 2 | 1 = 3,
  // CAN_FORMAT_FD_EXT.
  return static_cast<int32_t>(((word & kIdFdBit) >> 29) | ((word & kCANExtIdExtendedBit) >> 31));
}

// Inverse of formatOfIdWord for the writer. The standard format, and a number outside the four
// formats, sets no bit.
uint32_t formatBits(int32_t frameFormat) {
  switch (frameFormat) {
    case CAN_FORMAT_EXTENDED: return kCANExtIdExtendedBit;
    case CAN_FORMAT_FD_STD: return kIdFdBit;
    case CAN_FORMAT_FD_EXT: return kCANExtIdExtendedBit | kIdFdBit;
    default: return 0;
  }
}

}  // namespace

CANExtTraceMessage::CANExtTraceMessage(uint64_t timeStamp) : CANTraceMessageBase(MSGID_CAN_EXT, timeStamp) {
  keyFromHeader(BUSID_CAN);
}

CANExtTraceMessage::CANExtTraceMessage(uint64_t timeStamp, uint8_t channel, int32_t frameType, uint8_t state,
                                       int32_t frameFormat, uint8_t dataLength, uint32_t id, const uint8_t* data)
    : CANTraceMessageBase(MSGID_CAN_EXT, timeStamp, channel, frameType, state, frameFormat, dataLength, id, data) {
  keyFromHeader(BUSID_CAN);
}

std::unique_ptr<MessageBase> CANExtTraceMessage::parse(const uint8_t* record, size_t size) {
  // A record that holds the fields it needs (the header and three bytes for an error frame, the
  // identifier word too for a data frame) is checked once against its extent; the fields are
  // then read in place, in the order and with the errors of the checked reading. Every field is
  // checked before the message is made, so a refused record costs no message.
  constexpr size_t kErrorFrameBytes = 17;
  constexpr size_t kFixedBytes = 22;
  // The length word does not count its own two bytes, hence + 2. A null record or one of fewer
  // than two bytes gives 0, which sends it to parseChecked without a byte being read here.
  const size_t extent = record != nullptr && size >= 2 ? static_cast<size_t>(readUInt16BE(record)) + 2 : 0;
  if (extent < kErrorFrameBytes || extent > size) return parseChecked(record, size);
  const uint8_t frameType = record[15];
  if (frameType > CAN_FRAME_TXRQ) throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "canframe_t", frameType);
  const uint8_t state = record[16];
  if ((state & CAN_STATE_RESERVED_MASK) != 0)
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "canstaterr_t", state);
  const uint64_t timeStamp = readRecordTimeStamp(record);
  const uint16_t flagWord = readUInt16BE(record + 4);
  if (frameType == CAN_FRAME_ERROR) {
    const DecodedFrame frame{record[14], frameType, state, CAN_FORMAT_STANDARD, 0, nullptr, 0};
    return std::unique_ptr<MessageBase>(new CANExtTraceMessage(timeStamp, flagWord, frame));
  }
  // 17 bytes suffice for an error frame but not for a data frame. With 17 to 21 bytes parseChecked
  // starts again from the front and fails at the field that is cut short.
  if (extent < kFixedBytes) return parseChecked(record, size);
  // Clipped before it is compared with the extent: a length byte of 200 counts as 64, so a record
  // of 22 + 64 = 86 bytes is accepted.
  const size_t dataLength = std::min<size_t>(record[17], kMaxDataLength);
  const uint32_t word = readUInt32BE(record + 18);
  if ((word & kIdReservedBit) != 0)
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "CAN-ID bit 29 set", 0);
  // The subtraction cannot wrap, since extent is at least kFixedBytes here. The test follows that
  // of bit 29, so a record with both errors reports the bit, as in parseChecked.
  if (dataLength > extent - kFixedBytes) ByteReader::fail(kCANExtLengthError);
  const int32_t frameFormat = formatOfIdWord(word);
  // The DecodedFrame constructor stores the identifier as given, so the format bits must be masked
  // off here. The data pointer still points into the record; the constructor copies the bytes.
  const DecodedFrame frame{record[14], frameType, state, frameFormat, maskCanId(word, frameFormat),
                           record + kFixedBytes, dataLength};
  // Plain new, because std::make_unique cannot reach the private constructor.
  return std::unique_ptr<MessageBase>(new CANExtTraceMessage(timeStamp, flagWord, frame));
}

std::unique_ptr<MessageBase> CANExtTraceMessage::parseChecked(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kCANExtLengthError);
  // This read and the next take the raw pointer without a size, so they have to follow forRecord.
  const uint64_t timeStamp = readRecordTimeStamp(record);
  const uint16_t flagWord = readUInt16BE(record + 4);

  const uint8_t channel = in.readUInt8();
  const uint8_t frameType = in.readUInt8();
  if (frameType > CAN_FRAME_TXRQ) throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "canframe_t", frameType);
  const uint8_t state = in.readUInt8();
  if ((state & CAN_STATE_RESERVED_MASK) != 0)
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "canstaterr_t", state);

  if (frameType == CAN_FRAME_ERROR) {
    // Nothing after the state is read: the three bytes behind it are always zero.
    const DecodedFrame frame{channel, frameType, state, CAN_FORMAT_STANDARD, 0, nullptr, 0};
    return std::unique_ptr<MessageBase>(new CANExtTraceMessage(timeStamp, flagWord, frame));
  }

  const size_t dataLength = std::min<size_t>(in.readUInt8(), kMaxDataLength);
  const uint32_t word = in.readUInt32BE();
  if ((word & kIdReservedBit) != 0)
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, "CAN-ID bit 29 set", 0);
  const int32_t frameFormat = formatOfIdWord(word);
  const uint8_t* data = in.readBytes(dataLength);
  const DecodedFrame frame{channel, frameType, state, frameFormat, maskCanId(word, frameFormat), data, dataLength};
  return std::unique_ptr<MessageBase>(new CANExtTraceMessage(timeStamp, flagWord, frame));
}

std::unique_ptr<MessageBase> CANExtTraceMessage::clone() const { return std::make_unique<CANExtTraceMessage>(*this); }

uint32_t CANExtTraceMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    out.writeUInt8(getChannel());
    out.writeUInt8(static_cast<uint8_t>(getCanMessageType()));
    out.writeUInt8(getState());
    // Decided by type and not by data length: an error frame built with data length 8 still
    // returns 8 from getDlc.
    if (getCanMessageType() == CAN_FRAME_ERROR) {
      out.writeZeros(3);  // data length and the two reserved bytes
    } else {
      out.writeUInt8(getDlc());
      // A masked identifier takes at most 29 bits, so the format bits do not collide with it:
      // 0x123 as CAN_FORMAT_FD_EXT is written as 0xC0000123.
      out.writeUInt32BE(getId() | formatBits(getFrameFormat()));
      out.writeBytes(getData(), getDlc());
    }
  });
}

uint32_t CANExtTraceMessage::getLength() const {
  // Leaves out the two bytes of the length word itself: a data frame with 8 bytes gives 28 and
  // takes 22 + 8 = 30 bytes, an error frame gives 18 and takes 20.
  return getCanMessageType() == CAN_FRAME_ERROR ? 18u : 20u + getDlc();
}

std::ostream& CANExtTraceMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::fixed | std::ios_base::dec);
  os.fill(' ');
  printMessageHeader(os, *this);
  // The addition turns the uint8_t into an int, so a number is printed and not a character.
  os << "  CAN #" << std::left << std::setw(7) << getChannel() + 1;
  os.flags(std::ios_base::right | std::ios_base::dec);
  os << "| ";
  printCanFrameFormat(os, getFrameFormat());

  const int32_t frameType = getCanMessageType();
  if (frameType == CAN_FRAME_ERROR) {
    os << " Error Frame [error=";
    printCanErrorCode(os, getErrorCode());
    return os << "]";
  }
  // The public constructor stores whatever frame type it is given, so values outside 0 to 3 can
  // get here.
  if (frameType < CAN_FRAME_RX || frameType > CAN_FRAME_TXRQ) {
    return os << "[Unknown CAN message type " << frameType << "]";
  }
  os << (frameType == CAN_FRAME_RX ? " Rx   " : frameType == CAN_FRAME_TX ? " Tx   " : " TxRq ");
  if (getErrorCode() != 0) {
    os << "[error=";
    printCanErrorCode(os, getErrorCode());
    os << "] ";
  }
  if (isErrorStateIndicator() || isBitRateSwitch()) {
    os << " [ ";
    if (isErrorStateIndicator()) os << "ESI ";
    if (isBitRateSwitch()) os << "BRS ";
    os << "]";
  }
  // The identifier takes eight hex digits (0x123 gives 00000123), the length two decimal places
  // padded with a blank.
  os << std::hex << std::setfill('0') << std::setw(8) << getId() << "  " << std::dec << std::setfill(' ')
     << std::setw(2) << static_cast<unsigned>(getDlc()) << ' ' << std::hex << std::setfill('0');
  for (size_t i = 0; i < getDlc(); ++i) {
    if (i != 0) os << ' ';
    // A width holds for one output only, so it is set again for each byte.
    os << std::setw(2) << static_cast<unsigned>(getData()[i]);
  }
  return os;
}

std::string CANExtTraceMessage::toString() const { return printedLine(); }

void CANExtTraceMessage::shiftChannel(int32_t offset) {
  // The cast wraps the sum: channel 250 shifted by 10 becomes 4, channel 0 shifted by -1 becomes
  // 255.
  setChannel(static_cast<uint8_t>(getChannel() + offset));
}
