#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/most/MOST25TraceMessageBase.h"

// MOST25 ring status (kind STATUS). Body, offsets from record byte 18:
//    0  2  12 (written, not read)
//    2  1  MPR
//    3  1  SBC
//    4  1  status1: bit 0 lock, bit 1 light
//    5  1  free bytes
//    6  1  channel width
//    7  1  channel label
//    8  4  reserved, 0
class MOST25TraceStatusMessage : public MOST25TraceMessageBase {
 public:
  static constexpr size_t kMinBodyLength = 12;

  MOST25TraceStatusMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body, size_t bodyLength);
  MOST25TraceStatusMessage(const MOST25TraceStatusMessage& other) = default;

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  // Same class and the same six status bytes.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;

  uint8_t getMpr() const { return mpr_; }
  uint8_t getSbc() const { return sbc_; }
  uint8_t getStatus1() const { return status1_; }
  uint8_t getFreeBytes() const { return freeBytes_; }
  uint8_t getChannelWidth() const { return channelWidth_; }
  uint8_t getChannelLabel() const { return channelLabel_; }
  bool isLocked() const { return (status1_ & 0x01) != 0; }
  bool isLightOn() const { return (status1_ & 0x02) != 0; }

 private:
  uint8_t mpr_ = 0;
  uint8_t sbc_ = 0;
  uint8_t status1_ = 0;
  uint8_t freeBytes_ = 0;
  uint8_t channelWidth_ = 0;
  uint8_t channelLabel_ = 0;
};

// The whole line: the shared part, then " MPR(..), SBC(..), status1(..), freeBytes(..),
// channelWidth(..), channelLabel(..)" in hexadecimal.
std::ostream& operator<<(std::ostream& os, const MOST25TraceStatusMessage& message);
