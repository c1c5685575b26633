#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/most/MOST150TraceMessageBase.h"

// MOST150 packet data frame that the logger cut short (kind 17). The first 12 body bytes are
// those of the packet data frame (frame length, info word, MOST length word, target address
// little-endian, PreAck, packet number, source address); behind them come the data bytes the
// logger kept and, when kept, the 2-byte CRC. No CACK, no trailer words. The message counts the
// bytes that the record lacks of the full frame.
class MOST150TraceCutDataMessage : public MOST150TraceMessageBase {
 public:
  // A body of fewer than 12 bytes is refused with InvalidMessageException code 3.
  MOST150TraceCutDataMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body, size_t bodyLength);
  MOST150TraceCutDataMessage(const MOST150TraceCutDataMessage& other) = default;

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
  uint16_t getMsgLength() const { return head_.msgLength; }
  // The frame length word that opens the body.
  uint16_t getFrameLength() const { return head_.frameLength; }
  uint32_t getDataLength() const { return static_cast<uint32_t>(data_.size()); }
  const std::vector<uint8_t>& getData() const { return data_; }
  bool isCrcPresent() const { return crcPresent_; }
  uint16_t getCrc() const { return crc_; }
  uint64_t getNumCutBytes() const { return numCutBytes_; }

 private:
  PacketDataHead head_;
  std::vector<uint8_t> data_;
  uint16_t crc_ = 0;
  bool crcPresent_ = false;
  uint64_t numCutBytes_ = 0;
};

std::ostream& operator<<(std::ostream& os, const MOST150TraceCutDataMessage& message);
