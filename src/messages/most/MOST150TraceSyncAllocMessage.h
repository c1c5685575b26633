#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/most/MOST150TraceMessageBase.h"

// MOST150 synchronous channel allocation (kind 32). Body from record byte 18:
//    0  1  allocation state (12: a stream channel was opened)
//    1  2  free bytes
//    3  2  channel width
//    5  2  channel label
//    7  5  reserved, written as 0
class MOST150TraceSyncAllocMessage : public MOST150TraceMessageBase {
 public:
  static constexpr uint8_t kAllocStateOpened = 12;

  // A body of fewer than 12 bytes is refused with InvalidMessageException code 3.
  MOST150TraceSyncAllocMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body, size_t bodyLength);
  MOST150TraceSyncAllocMessage(const MOST150TraceSyncAllocMessage& other) = default;

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;

  uint8_t getAllocState() const { return allocState_; }
  uint16_t getFreeBytes() const { return freeBytes_; }
  uint16_t getChannelWidth() const { return channelWidth_; }
  uint16_t getChannelLabel() const { return channelLabel_; }

 private:
  uint8_t allocState_ = 0;
  uint16_t freeBytes_ = 0;
  uint16_t channelWidth_ = 0;
  uint16_t channelLabel_ = 0;
};

std::ostream& operator<<(std::ostream& os, const MOST150TraceSyncAllocMessage& message);
