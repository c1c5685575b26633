#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/most/MOST150TraceMessageBase.h"

// MOST150 Ethernet packet, MEP (kind 2). Body from record byte 18:
//    0  2  frame length (13: the frame was pre-terminated)
//    2  2  info word, kept and written back unchanged
//    4  2  bits 0-14 MOST length: data count + 13; bit 15 set when written, ignored when read
//    6  6  48-bit target address, least significant byte first
//   12  1  PreAck
//   13  n  packet bytes (exactly 1 byte when pre-terminated)
//  13+n 4  CRC    } absent when pre-terminated
//  17+n 1  CACK   }
class MOST150TraceEthernetMessage : public MOST150TraceMessageBase {
 public:
  // A body that lacks a byte its layout places in it is refused with InvalidMessageException
  // code 3; a length word announcing more data than the body holds cuts the data.
  MOST150TraceEthernetMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body, size_t bodyLength);
  MOST150TraceEthernetMessage(const MOST150TraceEthernetMessage& other) = default;

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;

  uint64_t getTargetAddress() const { return head_.targetAddress; }
  uint8_t getPreAck() const { return preAck_; }
  uint32_t getDataLength() const { return static_cast<uint32_t>(data_.size()); }
  const std::vector<uint8_t>& getData() const { return data_; }
  uint32_t getCrc() const { return crc_; }
  uint8_t getCack() const { return cack_; }
  // Bits 0-14 as read.
  uint16_t getMsgLength() const { return head_.msgLength; }
  // The frame length word that opens the body (13: pre-terminated).
  uint16_t getFrameLength() const { return head_.frameLength; }

 private:
  EthernetHead head_;
  uint8_t preAck_ = 0;
  std::vector<uint8_t> data_;
  uint32_t crc_ = 0;
  uint8_t cack_ = 0;
};

std::ostream& operator<<(std::ostream& os, const MOST150TraceEthernetMessage& message);
