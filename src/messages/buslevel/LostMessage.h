#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/core/MessageBase.h"
#include "messages/core/RecordedPayload.h"

// Failed-send record (ID 0x92): how many messages the logger was to send on a MOST or FlexRay
// bus failed between a start and a stop time. Layout after the header:
//   14  1  bus (0 MOST150, 1 MOST50, 2 MOST25, 16 FLEX)
//   15  1  message kind (0 CTRL, 1 NET, 2 MDP, 3 MEP, 16 FLEX)
//   16  2  reserved, 0
//   18  8  start time, microseconds since 1970 UTC
//   26  8  stop time, same unit
//   34  4  number of failed sends
class LostMessage : public MessageBase {
 public:
  enum lostBus_t : int32_t { LOST_BUS_MOST150 = 0, LOST_BUS_MOST50 = 1, LOST_BUS_MOST25 = 2, LOST_BUS_FLEX = 16 };
  enum lostKind_t : int32_t {
    LOST_KIND_CTRL = 0,
    LOST_KIND_NET = 1,
    LOST_KIND_MDP = 2,
    LOST_KIND_MEP = 3,
    LOST_KIND_FLEX = 16
  };

  LostMessage(uint64_t timeStamp, int32_t mostBus, int32_t messageKind, uint64_t startTime, uint64_t stopTime,
              uint32_t failedCount);
  LostMessage(const LostMessage& other) = default;

  // Parse factory of ID 0x92. Any bus and kind codes are taken; a record shorter than its
  // layout is an invalid length.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  int32_t getMostBus() const { return mostBus_; }
  int32_t getMessageKind() const { return messageKind_; }
  uint64_t getStartTime() const { return startTime_; }
  uint64_t getStopTime() const { return stopTime_; }
  uint32_t getFailedCount() const { return failedCount_; }

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  // Bus, kind, span and count; the header's time stamp is not compared.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;

 private:
  int32_t mostBus_;
  int32_t messageKind_;
  uint64_t startTime_;
  uint64_t stopTime_;
  uint32_t failedCount_;
  // The payload of the record the message was decoded from, written back as read (reserved
  // bytes, bytes behind the layout, a layout cut short); no setter changes what it holds.
  RecordedPayload recorded_;
};

std::ostream& operator<<(std::ostream& os, const LostMessage& message);

// "MOST150", "MOST50", "MOST25", "FLEX"; other codes in the unknown-value form.
std::ostream& printLostBus(std::ostream& os, int32_t bus);
// "CTRL", "NET", "MDP", "MEP", "FLEX"; other codes in the unknown-value form.
std::ostream& printLostMessageKind(std::ostream& os, int32_t kind);
