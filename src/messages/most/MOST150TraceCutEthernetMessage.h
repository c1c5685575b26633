#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/most/MOST150TraceMessageBase.h"

// MOST150 Ethernet packet that the logger cut short (kind 18). The first 12 body bytes are
// those of the Ethernet packet (frame length, info word, MOST length word used whole, 48-bit
// target address least significant byte first); behind them, when the record goes on, the
// PreAck, the packet bytes the logger kept and, when kept, a 16-bit CRC. No CACK, no trailer
// words. The message counts the bytes that the record lacks of the full frame.
class MOST150TraceCutEthernetMessage : public MOST150TraceMessageBase {
 public:
  // A body of fewer than 12 bytes is refused with InvalidMessageException code 3. Every byte
  // the record kept is taken, however many there are.
  MOST150TraceCutEthernetMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body, size_t bodyLength);
  MOST150TraceCutEthernetMessage(const MOST150TraceCutEthernetMessage& other) = default;

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;

  uint64_t getTargetAddress() const { return head_.targetAddress; }
  uint16_t getMsgLength() const { return head_.msgLength; }
  // The frame length word that opens the body.
  uint16_t getFrameLength() const { return head_.frameLength; }
  bool isPreAckPresent() const { return preAckPresent_; }
  uint8_t getPreAck() const { return preAck_; }
  uint32_t getDataLength() const { return static_cast<uint32_t>(data_.size()); }
  const std::vector<uint8_t>& getData() const { return data_; }
  bool isCrcPresent() const { return crcPresent_; }
  uint32_t getCrc() const { return crc_; }
  uint64_t getNumCutBytes() const { return numCutBytes_; }

 private:
  EthernetHead head_;
  uint8_t preAck_ = 0;
  bool preAckPresent_ = false;
  std::vector<uint8_t> data_;
  uint32_t crc_ = 0;
  bool crcPresent_ = false;
  uint64_t numCutBytes_ = 0;
};

std::ostream& operator<<(std::ostream& os, const MOST150TraceCutEthernetMessage& message);
