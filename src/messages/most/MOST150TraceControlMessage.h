#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/most/MOST150TraceMessageBase.h"

// MOST150 control frame (kind 0). Body from record byte 18:
//    0  2  frame length (13: the frame was pre-terminated)
//    2  2  info word, kept and written back unchanged
//    4  1  priority
//    5  2  target address, little-endian
//    7  1  PreAck
//    8  2  MOST length word: data count + 7
//   10  1  packet number
//   11  2  source address
//   13  n  data (exactly 2 bytes when pre-terminated)
//  13+n 2  CRC    } absent when pre-terminated
//  15+n 1  CACK   }
class MOST150TraceControlMessage : public MOST150TraceMessageBase {
 public:
  static constexpr uint16_t kPreTerminatedFrameLength = 13;

  // Time stamp 0, kind 0, status 0, all fields 0, no data: writers of other parts fill it
  // through the setters.
  MOST150TraceControlMessage();
  // Decodes a body of bodyLength bytes. A body that lacks a byte its layout places in it is
  // refused with InvalidMessageException code 3.
  MOST150TraceControlMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body, size_t bodyLength);
  MOST150TraceControlMessage(const MOST150TraceControlMessage& other) = default;

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;
  // slots 10 and 11
  virtual uint16_t getSourceAddress() const { return sourceAddress_; }
  virtual void setSourceAddress(uint16_t address) {
    sourceAddress_ = address;
    dropRecordedPayload();
  }

  uint8_t getPriority() const { return priority_; }
  uint16_t getTargetAddress() const { return targetAddress_; }
  uint8_t getPreAck() const { return preAck_; }
  uint8_t getPacketNumber() const { return packetNumber_; }
  uint32_t getDataLength() const { return static_cast<uint32_t>(data_.size()); }
  const std::vector<uint8_t>& getData() const { return data_; }
  uint16_t getCrc() const { return crc_; }
  uint8_t getCack() const { return cack_; }
  uint16_t getMsgLength() const { return msgLength_; }
  // The frame length word that opens the body (13: pre-terminated).
  uint16_t getFrameLength() const { return frameLength_; }

  void setMostMessageType(uint8_t kind) { setMostMessageTypeValue(kind); }
  // No range check: writers may set any value.
  void setStatus(uint8_t status) { setStatusValue(status); }
  void setTargetAddress(uint16_t address) {
    targetAddress_ = address;
    dropRecordedPayload();
  }
  // Replaces the data and sets the MOST length word to count + 7. A count the length word
  // cannot hold (above 65528) is refused: false, nothing changed.
  bool setData(const uint8_t* bytes, size_t count);

 private:
  uint16_t frameLength_ = 0;
  uint16_t infoWord_ = 0;
  uint8_t priority_ = 0;
  uint16_t targetAddress_ = 0;
  uint8_t preAck_ = 0;
  uint16_t msgLength_ = 0;
  uint8_t packetNumber_ = 0;
  uint16_t sourceAddress_ = 0;
  std::vector<uint8_t> data_;
  uint16_t crc_ = 0;
  uint8_t cack_ = 0;
};

std::ostream& operator<<(std::ostream& os, const MOST150TraceControlMessage& message);
