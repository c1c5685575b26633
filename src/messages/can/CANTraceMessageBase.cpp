/*
 * Holds the frame fields and data shared by the CAN-based records and gives them comparison,
 * channel naming, DLC coding and the record writer of the CCP messages. Record classes fill it
 * through a constructor, or with setFrameFields followed by setData. Either way the data buffer is
 * set as a whole, with zeros behind the data length. writeCcpRecord and ccpRecordLength describe
 * one layout and must change together.
 */
#include "messages/can/CANTraceMessageBase.h"

#include <algorithm>
#include <cstring>

#include "common/ClientLogHandler.h"
#include "common/StreamWriters.h"
#include "messages/core/BufferMismatchException.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageIds.h"

CANTraceMessageBase::CANTraceMessageBase(uint16_t messageId, uint64_t timeStamp)
    : MessageBase(messageId, timeStamp), data_{} {}

CANTraceMessageBase::CANTraceMessageBase(uint16_t messageId, uint64_t timeStamp, uint8_t channel, int32_t frameType,
                                         uint8_t state, int32_t frameFormat, uint8_t dataLength, uint32_t id,
                                         const uint8_t* data)
    : MessageBase(messageId, timeStamp),
      frameType_(frameType),
      frameFormat_(frameFormat),
      id_(maskCanId(id, frameFormat)),
      state_(state) {
  setHeaderChannel(channel);
  // The length is kept even for an error frame, so one built with length 8 holds 8 zero bytes.
  fillData(frameType != CAN_FRAME_ERROR ? data : nullptr, dataLength);
}

bool CANTraceMessageBase::equals(const MessageBase& other) const {
  if (other.getMessageId() != MSGID_CAN && other.getMessageId() != MSGID_CAN_EXT) return false;
  const auto* can = dynamic_cast<const CANTraceMessageBase*>(&other);
  if (can == nullptr) return false;
  return id_ == can->id_ && getChannel() == can->getChannel() && dataLength_ == can->dataLength_ &&
         std::equal(data_.begin(), data_.begin() + dataLength_, can->data_.begin()) &&
         frameType_ == can->frameType_ && state_ == can->state_ && getTimeStamp() == can->getTimeStamp();
}

std::string CANTraceMessageBase::getChannelName() const { return "CAN #" + std::to_string(getChannel()); }

int64_t CANTraceMessageBase::getChannelKey() const {
  return makeChannelKey(BUSID_CAN, getChannel(), getModuleIndex());
}

uint8_t CANTraceMessageBase::getDlcCode() const {
  // Largest data length of each CAN FD code above 8.
  static constexpr uint8_t kFdSizes[] = {12, 16, 20, 24, 32, 48};
  if (dataLength_ <= 8) return dataLength_;
  // Takes the first size that holds the data: 13 bytes need 16, at index 1, so the code is 10.
  // Lengths 49 to 64 pass the loop and give 15.
  for (uint8_t i = 0; i < sizeof kFdSizes; ++i) {
    if (dataLength_ <= kFdSizes[i]) return static_cast<uint8_t>(9 + i);
  }
  return 15;
}

void CANTraceMessageBase::copyData(uint8_t* buffer, size_t size) const {
  if (size < dataLength_) throw BufferMismatchException("CANTraceMessageBase too long");
  // memcpy must not get a null pointer even for zero bytes; the test lets an empty frame be copied
  // to a null buffer of size 0.
  if (dataLength_ != 0) std::memcpy(buffer, data_.data(), dataLength_);
}

void CANTraceMessageBase::setData(const uint8_t* bytes, size_t n) { fillData(bytes, n); }

// Leaves data and data length as they are; the caller sets those with setData and masks the
// identifier beforehand.
void CANTraceMessageBase::setFrameFields(uint8_t channel, int32_t frameType, uint8_t state, int32_t frameFormat,
                                         uint32_t id) {
  setHeaderChannel(channel);
  frameType_ = frameType;
  state_ = state;
  frameFormat_ = frameFormat;
  id_ = id;
}

std::ostream& printCanMessageType(std::ostream& os, int32_t frameType) {
  static constexpr const char* kNames[] = {"STANDARD", "ERROR", "TXMESSAGE", "TXREQUEST"};
  return os << (frameType >= 0 && frameType <= 3 ? kNames[frameType] : "<UNKNOWN>");
}

std::ostream& printCanFrameFormat(std::ostream& os, int32_t frameFormat) {
  static constexpr const char* kNames[] = {"STANDARD", "EXTENDED", "FD_STD", "FD_EXT"};
  return os << (frameFormat >= 0 && frameFormat <= 3 ? kNames[frameFormat] : "UNKNOWN");
}

std::ostream& printCanErrorCode(std::ostream& os, int32_t errorCode) {
  static constexpr const char* kNames[] = {"NO", "STUFF", "FORMAT", "ACKNOWLEDGE", "BIT1", "BIT0", "CRC", "OVERRUN"};
  // The state byte keeps the error code in four bits, so 8 to 15 can occur and take the second
  // path.
  if (errorCode >= 0 && errorCode <= 7) return os << kNames[errorCode];
  return writeUnknownEnumValue(os, errorCode);
}

uint32_t CANTraceMessageBase::writeCcpRecord(uint8_t*& cursor, size_t capacity, bool withSync, uint8_t ecu,
                                             const char* writer) const {
  constexpr uint32_t kIdExtendedBit = 0x80000000u;
  const bool errorFrame = frameType_ == CAN_FRAME_ERROR;
  const uint8_t dataLength = errorFrame ? 0 : getDlc();
  // A channel of 16 would lose its high bit in the shift and cast below and be written as 0. A
  // state with CAN_STATE_BRS or CAN_STATE_ESI set exceeds 0x0F and is refused too.
  if (getChannel() > 0x0F || state_ > 0x0F || dataLength > 0x0F || frameType_ < 0 || frameType_ > 0x0F) {
    ClientLogHandler::log(LogLevel::Error, writer,
                          "channel, state, frame type or data length does not fit the record");
    return 0;
  }
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    // Channel 3 with frame type 2 gives 0x32.
    out.writeUInt8(static_cast<uint8_t>(getChannel() << 4 | frameType_));
    out.writeUInt8(static_cast<uint8_t>(state_ << 4 | dataLength));
    out.writeUInt8(ecu);
    if (!errorFrame) {
      out.writeUInt32BE(id_ | (frameFormat_ == CAN_FORMAT_EXTENDED ? kIdExtendedBit : 0u));
      out.writeBytes(getData(), dataLength);
    }
    // The length word counts them, so they are written rather than left to the buffer.
    out.writeZeros(2);
  });
}

// Without the length word's own two bytes: 8 data bytes make a record of 14 + 3 + 4 + 8 + 2 = 31
// bytes, so 29.
uint32_t CANTraceMessageBase::ccpRecordLength() const { return frameType_ == CAN_FRAME_ERROR ? 17u : 21u + getDlc(); }
