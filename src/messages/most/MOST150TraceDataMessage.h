#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/most/MOST150TraceMessageBase.h"

// MOST150 packet data frame, MDP (kind 1). Body from record byte 18:
//    0  2  frame length (13: the frame was pre-terminated)
//    2  2  info word, kept and written back unchanged
//    4  2  MOST length word: data count + 10
//    6  2  target address, little-endian
//    8  1  PreAck
//    9  1  packet number
//   10  2  source address
//   12  n  data (exactly 2 bytes when pre-terminated)
//  12+n 2  CRC    } absent when pre-terminated
//  14+n 1  CACK   }
class MOST150TraceDataMessage : public MOST150TraceMessageBase {
 public:
  // A body that lacks a byte its layout places in it is refused with InvalidMessageException
  // code 3; a length word announcing more data than the body holds cuts the data.
  MOST150TraceDataMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body, size_t bodyLength);
  MOST150TraceDataMessage(const MOST150TraceDataMessage& other) = default;

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;

  uint16_t getTargetAddress() const { return head_.targetAddress; }
  uint16_t getSourceAddress() const { return head_.sourceAddress; }
  uint8_t getPreAck() const { return head_.preAck; }
  uint8_t getPacketNumber() const { return head_.packetNumber; }
  uint32_t getDataLength() const { return static_cast<uint32_t>(data_.size()); }
  const std::vector<uint8_t>& getData() const { return data_; }
  uint16_t getCrc() const { return crc_; }
  uint8_t getCack() const { return cack_; }
  uint16_t getMsgLength() const { return head_.msgLength; }
  // The frame length word that opens the body (13: pre-terminated).
  uint16_t getFrameLength() const { return head_.frameLength; }

 private:
  PacketDataHead head_;
  std::vector<uint8_t> data_;
  uint16_t crc_ = 0;
  uint8_t cack_ = 0;
};

std::ostream& operator<<(std::ostream& os, const MOST150TraceDataMessage& message);
