#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/most/MOST25TraceMessageBase.h"

// MOST25 asynchronous packet data (kind DATA). The body has the control frame's layout (see
// MOST25TraceControlMessage.h) with body byte 0 reserved instead of a message type. A record
// that ends after the CRC gives acknowledge byte 0.
class MOST25TraceDataMessage : public MOST25TraceMessageBase {
 public:
  // Body bytes up to the CRC of a frame without data.
  static constexpr size_t kMinBodyLength = 11;

  MOST25TraceDataMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body, size_t bodyLength);
  MOST25TraceDataMessage(const MOST25TraceDataMessage& other) = default;

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  // Same class and same addresses, length word and data.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;

  uint16_t getTargetAddress() const { return targetAddress_; }
  uint16_t getSourceAddress() const { return sourceAddress_; }
  uint16_t getMsgLength() const { return msgLength_; }
  size_t getDataLength() const { return data_.size(); }
  const std::vector<uint8_t>& getDataBytes() const { return data_; }
  uint16_t getCrc() const { return crc_; }
  uint8_t getAck() const { return ack_; }

 private:
  uint16_t targetAddress_ = 0;
  uint16_t msgLength_ = 0;
  uint16_t sourceAddress_ = 0;
  std::vector<uint8_t> data_;
  uint16_t crc_ = 0;
  uint8_t ack_ = 0;
};

// The whole line: the shared part, then " target(....), source(....), data(...)" with the data
// bytes as two hexadecimal digits separated by blanks, "-" without data.
std::ostream& operator<<(std::ostream& os, const MOST25TraceDataMessage& message);
