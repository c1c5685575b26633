#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "messages/core/MessageBase.h"
#include "messages/core/MessageBlockPool.h"

// Kind of a CAN record (record field "frame type").
enum canframe_t : int32_t {
  CAN_FRAME_RX = 0,     // received data frame
  CAN_FRAME_ERROR = 1,  // error frame: no identifier, no data
  CAN_FRAME_TX = 2,     // transmitted data frame
  CAN_FRAME_TXRQ = 3,   // transmit request
};

// The state byte of a CAN frame: bits 0-3 the error code (values below), bits 4-5 always 0,
// bit 6 bit-rate switch, bit 7 error state indicator (both CAN FD only).
enum canstaterr_t : uint8_t {
  CAN_ERR_NO = 0,
  CAN_ERR_STUFF = 1,
  CAN_ERR_FORMAT = 2,
  CAN_ERR_ACKNOWLEDGE = 3,
  CAN_ERR_BIT1 = 4,
  CAN_ERR_BIT0 = 5,
  CAN_ERR_CRC = 6,
  CAN_ERR_OVERRUN = 7,
  CAN_STATE_ERROR_MASK = 0x0F,
  CAN_STATE_RESERVED_MASK = 0x30,
  CAN_STATE_BRS = 0x40,
  CAN_STATE_ESI = 0x80,
};

// Identifier format of a CAN frame.
enum canFrameFormat_t : int32_t {
  CAN_FORMAT_STANDARD = 0,  // 11-bit identifier
  CAN_FORMAT_EXTENDED = 1,  // 29-bit identifier
  CAN_FORMAT_FD_STD = 2,    // CAN FD, 11-bit identifier
  CAN_FORMAT_FD_EXT = 3,    // CAN FD, 29-bit identifier
};

// One CAN or CAN FD frame (or error frame) as held by the CAN-based records: CAN trace
// records, CCP commands and CCP data. Abstract: each record class adds its layout and text.
//
// The data length is a byte count (0-64), named DLC in the system's texts and accessors;
// getDlcCode gives the 4-bit code of the bus.
class CANTraceMessageBase : public MessageBase {
 public:
  static constexpr size_t kMaxDataLength = 64;

  // A received 0-byte frame on channel 0 with extended identifier 0.
  CANTraceMessageBase(uint16_t messageId, uint64_t timeStamp);
  // The identifier is masked to its format's width (maskCanId); data bytes (null: zeros) are
  // taken only when the frame is no error frame; the data length is clipped to 64.
  CANTraceMessageBase(uint16_t messageId, uint64_t timeStamp, uint8_t channel, int32_t frameType, uint8_t state,
                      int32_t frameFormat, uint8_t dataLength, uint32_t id, const uint8_t* data);
  CANTraceMessageBase(const CANTraceMessageBase&) = default;
  CANTraceMessageBase& operator=(const CANTraceMessageBase&) = default;
  ~CANTraceMessageBase() override = default;

  // Readers make and drop these by the million: their memory comes from the block pool.
  static void* operator new(size_t size) { return message_block_pool::allocate(size); }
  static void operator delete(void* block, size_t size) noexcept { message_block_pool::release(block, size); }

  // True only for another CAN frame (ID 0x01 or 0x0B) with the same identifier, channel, data
  // length, data, frame type, state and time stamp; the identifier format, flag word, source
  // name and module index are not compared.
  bool equals(const MessageBase& other) const override;
  // "CAN #" and the channel as stored (counted from 0).
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;

  // Kept in the message's header, where channelKey reads it.
  uint8_t getChannel() const { return headerChannel(); }
  void setChannel(uint8_t channel) { setHeaderChannel(channel); }
  int32_t getCanMessageType() const { return frameType_; }
  uint8_t getState() const { return state_; }
  uint8_t getErrorCode() const { return state_ & CAN_STATE_ERROR_MASK; }
  bool isBitRateSwitch() const { return (state_ & CAN_STATE_BRS) != 0; }
  bool isErrorStateIndicator() const { return (state_ & CAN_STATE_ESI) != 0; }
  int32_t getFrameFormat() const { return frameFormat_; }
  bool isExtendedId() const { return frameFormat_ == CAN_FORMAT_EXTENDED || frameFormat_ == CAN_FORMAT_FD_EXT; }
  bool isFdFrame() const { return frameFormat_ == CAN_FORMAT_FD_STD || frameFormat_ == CAN_FORMAT_FD_EXT; }
  // The direction as bus-logging formats count it: 0 received (an error frame too), 1
  // transmitted, 2 a transmit request.
  uint8_t getDirectionCode() const {
    return frameType_ == CAN_FRAME_TX ? 1 : frameType_ == CAN_FRAME_TXRQ ? 2 : 0;
  }
  uint8_t getDlc() const { return dataLength_; }
  uint32_t getId() const { return id_; }
  const uint8_t* getData() const { return data_.data(); }
  // The bus's DLC code for the data length (ISO 11898-1): the length itself up to 8, then
  // the smallest CAN FD size that holds the data.
  uint8_t getDlcCode() const;

  // Copies the data bytes into the buffer; a buffer smaller than the data length raises
  // BufferMismatchException and nothing is copied.
  void copyData(uint8_t* buffer, size_t size) const;
  // Data length n clipped to 64, then that many bytes (null: zeros); later bytes become 0.
  void setData(const uint8_t* bytes, size_t n);

  // The identifier cut to its format's width: 11 bits for the standard formats, 29 for the
  // others.
  static uint32_t maskCanId(uint32_t id, int32_t frameFormat) {
    const bool standard = frameFormat == CAN_FORMAT_STANDARD || frameFormat == CAN_FORMAT_FD_STD;
    return id & (standard ? 0x7FFu : 0x1FFFFFFFu);
  }

 protected:
  // A frame as a record reader found it; the identifier is stored as given.
  struct DecodedFrame {
    uint8_t channel;
    int32_t frameType;
    uint8_t state;
    int32_t frameFormat;
    uint32_t id;
    const uint8_t* data;  // dataLength bytes (clipped to 64); null: zeros
    size_t dataLength;
  };
  CANTraceMessageBase(uint16_t messageId, uint64_t timeStamp, uint16_t flagWord, const DecodedFrame& frame)
      : MessageBase(messageId, timeStamp),
        frameType_(frame.frameType),
        frameFormat_(frame.frameFormat),
        id_(frame.id),
        data_{},
        state_(frame.state),
        dataLength_(static_cast<uint8_t>(frame.dataLength < kMaxDataLength ? frame.dataLength : kMaxDataLength)) {
    setFlagWord(flagWord);
    setHeaderChannel(frame.channel);
    if (frame.data != nullptr) copyFrameData(data_.data(), frame.data, dataLength_);
  }

  // The record of the CCP command and data messages: packed channel and frame type, packed
  // state and data length, the ECU byte, then (unless an error frame) the identifier with bit 31
  // marking the extended format and the data, then two reserved zero bytes. Fields wider than
  // their nibble are refused (0, error line under the writer's name), never packed into their
  // neighbour.
  uint32_t writeCcpRecord(uint8_t*& cursor, size_t capacity, bool withSync, uint8_t ecu, const char* writer) const;
  // Its length word: 17 for an error frame, else 21 + DLC.
  uint32_t ccpRecordLength() const;

  // Fields of a record reader; the identifier is stored as given.
  void setFrameFields(uint8_t channel, int32_t frameType, uint8_t state, int32_t frameFormat, uint32_t id);

 private:
  // The byte fields together, so that the record classes fit a pooled block; the data right
  // after the words, on a 16-byte boundary of the object, so that its word moves do not straddle
  // more cache lines than they must.
  int32_t frameType_ = CAN_FRAME_RX;
  int32_t frameFormat_ = CAN_FORMAT_EXTENDED;
  uint32_t id_ = 0;
  // Every constructor fills it: bytes past the data length are 0.
  std::array<uint8_t, kMaxDataLength> data_;
  uint8_t state_ = 0;
  uint8_t dataLength_ = 0;

  // Data length n clipped to 64, that many bytes (null: zeros), the rest 0. The bytes may lie
  // in the message's own data.
  void fillData(const uint8_t* bytes, size_t n) {
    dataLength_ = static_cast<uint8_t>(n < kMaxDataLength ? n : kMaxDataLength);
    std::array<uint8_t, kMaxDataLength> data{};
    if (bytes != nullptr && dataLength_ != 0) std::memcpy(data.data(), bytes, dataLength_);
    data_ = data;
  }

  // Copies n (at most 64) bytes that do not overlap the target, without a library call: a frame
  // is copied in a few word moves, none of which reads outside [from, from + n).
  static void copyFrameData(uint8_t* to, const uint8_t* from, size_t n) {
    if (n > 16) {
      for (size_t at = 0; at + 16 < n; at += 16) std::memcpy(to + at, from + at, 16);
      std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
      for (size_t i = 0; i < n; ++i) to[i] = from[i];
    }
  }
};

// "STANDARD", "ERROR", "TXMESSAGE", "TXREQUEST" for frame types 0-3, else "<UNKNOWN>".
std::ostream& printCanMessageType(std::ostream& os, int32_t frameType);
// "STANDARD", "EXTENDED", "FD_STD", "FD_EXT" for formats 0-3, else "UNKNOWN".
std::ostream& printCanFrameFormat(std::ostream& os, int32_t frameFormat);
// The error-code name for 0-7 ("NO" ... "OVERRUN"), else the unknown-value form.
std::ostream& printCanErrorCode(std::ostream& os, int32_t errorCode);
