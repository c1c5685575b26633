#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/core/MessageBase.h"
#include "messages/core/RecordedPayload.h"

// Lost-messages record (ID 0x95): how many messages of one bus channel the logger lost between
// a start and a stop time. Layout after the header:
//   14  1  bus (busid_t; any code is taken)
//   15  1  channel, counted from 0
//   16  8  start time, microseconds since 1970 UTC
//   24  8  stop time, same unit
//   32  4  number of lost messages
class LostExtMessage : public MessageBase {
 public:
  LostExtMessage(uint64_t timeStamp, int32_t bus, uint8_t channel, uint64_t startTime, uint64_t stopTime,
                 uint32_t lostCount);
  LostExtMessage(const LostExtMessage& other) = default;

  // Parse factory of ID 0x95. A record shorter than its layout is an invalid length.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  int32_t getBus() const { return bus_; }
  uint8_t getChannel() const { return channel_; }
  uint64_t getStartTime() const { return startTime_; }
  uint64_t getStopTime() const { return stopTime_; }
  uint32_t getLostCount() const { return lostCount_; }

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  // Bus, channel, span and count; the header's time stamp is not compared.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;

 private:
  int32_t bus_;
  uint8_t channel_;
  uint64_t startTime_;
  uint64_t stopTime_;
  uint32_t lostCount_;
  // The payload of the record the message was decoded from, written back as read (reserved
  // bytes, bytes behind the layout, a layout cut short); no setter changes what it holds.
  RecordedPayload recorded_;
};

std::ostream& operator<<(std::ostream& os, const LostExtMessage& message);
