#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>

#include "messages/core/MessageBase.h"
#include "messages/core/RecordedPayload.h"

// A marker set on the logger (record ID 0x00). Layout after the 14-byte header:
//   14  2  marker number
//   16  8  marker time, microseconds since 1970 (UTC)
// Loggers also write the bare header and the header with the number alone; the writer always
// writes the full form.
class MarkerMessage : public MessageBase {
 public:
  MarkerMessage(uint16_t number, uint64_t timeStamp);
  MarkerMessage(uint16_t number, uint64_t markerTime, uint64_t timeStamp);
  MarkerMessage(const MarkerMessage& other) = default;

  // Parse factory of ID 0x00.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  // Markers are the same marker when their numbers are; the times are not compared.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;

  uint16_t getMarkerNumber() const { return number_; }
  uint64_t getMarkerTime() const { return markerTime_; }

 private:
  uint16_t number_ = 0;
  uint64_t markerTime_ = 0;
  // The payload of the record the message was decoded from, written back as read (reserved
  // bytes, bytes behind the layout, a layout cut short); no setter changes what it holds.
  RecordedPayload recorded_;
};
