#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/most/MOST25TraceMessageBase.h"

// A MOST25 control frame (kind CTRL). Body, offsets from record byte 18:
//    0      1  message type of the frame (mType)
//    1      2  target address, LOW BYTE FIRST
//    3      1  reserved, 0
//    4      2  MOST length word: data bytes + 7
//    6      1  reserved, 0
//    7      2  source address
//    9      n  data
//    9 + n  2  CRC
//   11 + n  1  reserved, 0
//   12 + n  1  acknowledge byte
// The length word is kept as received and written back as it is; a length word announcing more
// data than the record holds gives the data present.
class MOST25TraceControlMessage : public MOST25TraceMessageBase {
 public:
  // Body bytes of a frame without data.
  static constexpr size_t kMinBodyLength = 13;

  // An empty control message (time stamp 0, status 0, no data), for writers that fill one
  // through the setters.
  MOST25TraceControlMessage();
  // Decodes a body of bodyLength bytes (the record's bytes from offset 18).
  MOST25TraceControlMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body, size_t bodyLength);
  MOST25TraceControlMessage(const MOST25TraceControlMessage& other) = default;

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  // Same class and same mType, addresses, length word, data, CRC and acknowledge byte.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;
  virtual uint16_t getSourceAddress() const;
  virtual void setSourceAddress(uint16_t sourceAddress);

  uint8_t getRType() const { return mType_; }
  uint16_t getTargetAddress() const { return targetAddress_; }
  uint16_t getMsgLength() const { return msgLength_; }
  size_t getDataLength() const { return data_.size(); }
  // Null when there is no data.
  const uint8_t* getData() const { return data_.empty() ? nullptr : data_.data(); }
  uint16_t getCrc() const { return crc_; }
  uint8_t getAck() const { return ack_; }

  void setMostMessageType(uint8_t kind) { mostMessageType_ = kind; }
  // No range check: a writer may carry any status byte.
  void setStatus(uint8_t status) { status_ = status; }
  void setRType(uint8_t mType) {
    mType_ = mType;
    dropRecordedBody();
  }
  void setTargetAddress(uint16_t targetAddress) {
    targetAddress_ = targetAddress;
    dropRecordedBody();
  }
  // Copies count bytes and sets the length word to count + 7. More data than a record can hold
  // is refused with BufferMismatchException, the message unchanged.
  void setData(const uint8_t* bytes, size_t count);

  // The constructor's decoding of a record's body into this message, decoded before
  // (MOST25TraceMessageBase::decodeAgain).
  void renewFromBody(uint64_t timeStamp, uint8_t status, const uint8_t* body, size_t bodyLength);

 private:
  uint8_t mType_ = 0;
  uint16_t targetAddress_ = 0;
  uint16_t msgLength_ = 0;
  uint16_t sourceAddress_ = 0;
  std::vector<uint8_t> data_;
  uint16_t crc_ = 0;
  uint8_t ack_ = 0;

  // The constructor's body: the fields from a body of bodyLength bytes.
  void decodeBody(const uint8_t* body, size_t bodyLength);
};

// The whole line: the shared part, then " mType(..), target(....), source(....), crc(....),
// ack(..), data(..." in hexadecimal with the data bytes joined by ".", "-" without data.
std::ostream& operator<<(std::ostream& os, const MOST25TraceControlMessage& message);
