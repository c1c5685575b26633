#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/system/NgEventTypes.h"
#include "messages/system/SystemMessage.h"

class IRdbEvent;

// A logger event as a system record of subtype NG_EVENT (start-up, shutdown, marker, time
// change, deletion, test drive, cluster session ...). The system text stays empty.
//
// Record payload (after the 14-byte header):
//   14  1      subtype 15
//   15  1      event type (eventid_t)
//   16  8      event time, microseconds (independent of the header time stamp)
//   24  2      index (for FILE_DELETED and FILE_SET_DELETED: the memory device in its low byte)
//   26  1 + n  comment: length byte, bytes
//       1 + n  time zone
//       1 + n  GPS position
// Type, time and index are kept in their 11 record bytes, so writing copies them back
// unchanged. Each text holds at most 255 bytes; a longer one is refused when written.
class SystemNgEventMessage : public SystemMessage {
 public:
  SystemNgEventMessage(uint64_t timeStamp, uint8_t eventType, uint64_t eventTime, const std::string& timeZone,
                       const std::string& comment, uint16_t index, const std::string& gpsPosition);
  // From a record's payload (the bytes after the subtype byte). Fails with
  // InvalidMessageException code 3 when a field runs past the payload.
  SystemNgEventMessage(uint64_t timeStamp, const uint8_t* payload, size_t payloadLength);
  SystemNgEventMessage(const SystemNgEventMessage& other);
  ~SystemNgEventMessage() override;

  std::unique_ptr<MessageBase> clone() const override;
  // Writes nothing and returns 0 (with an error line) when the capacity is short or a text
  // does not fit its length byte.
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  // 13 + 14 + the three text lengths.
  uint32_t getLength() const override;
  std::ostream& print(std::ostream& os) const override;

  uint8_t getEventType() const;
  uint64_t getEventTime() const;
  uint16_t getIndex() const;
  const std::string& getComment() const { return texts_[kComment]; }
  const std::string& getTimeZone() const { return texts_[kTimeZone]; }
  const std::string& getGpsPosition() const { return texts_[kGpsPosition]; }

  // The chooser of the system-record factory for subtype NG_EVENT: a SystemFileSetDeletedMessage
  // for event type FILE_SET_DELETED, else a SystemNgEventMessage.
  static std::unique_ptr<MessageBase> create(uint64_t timeStamp, const uint8_t* payload, size_t payloadLength);

 protected:
  void setComment(const std::string& comment) { texts_[kComment] = comment; }

 private:
  static constexpr size_t kFixedBytes = 11;  // event type, event time, index
  enum { kComment = 0, kTimeZone = 1, kGpsPosition = 2 };

  std::array<uint8_t, kFixedBytes> fixed_{};
  std::array<std::string, 3> texts_;
};

// The name in an event's comment: for a MARKER the comment up to the first "|" (all of it
// without one); for START_TESTDRIVE, STOP_TESTDRIVE and TESTDRIVE_INFO the text between the
// first and the second "|" (or after the first when there is no second). False, with out
// empty, for other types and for a test-drive comment without "|".
bool splitEventText(const IRdbEvent& event, std::string& out);
