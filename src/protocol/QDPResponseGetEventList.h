#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/QDPResponseTemplates.h"

// Answer to QDPID_GET_EVENT_LIST: the events of one event type.
//
// Payload (status OK):
//   0  1  event type (the template's value, an eventid_t)
//   1  2  N, number of events announced
//   3  2  T, length of the event text
//   5  T  event text: events separated by blanks, each "timeStamp;text;index;comment" with the
//         two numbers in decimal digits (time stamp in microseconds since 1970 UTC)
//
// Only an OK response is decoded. A payload under 5 bytes, or one whose event text runs past
// its end, is invalid and lists no events. Numbers that are missing, empty, not decimal digits
// or too large for their field read as 0. A number of events other than N is written to the
// client log as a warning; the response stays valid. The received payload is written back
// unchanged.
class QDPResponseGetEventList : public Simple1MessageResponse<QDPMessageBase::QDPID_GET_EVENT_LIST, uint8_t> {
  using Base = Simple1MessageResponse<QDPMessageBase::QDPID_GET_EVENT_LIST, uint8_t>;

 public:
  struct event_t {
    uint64_t timeStamp = 0;  // microseconds since 1970 UTC
    std::string text;
    uint32_t index = 0;
    std::string comment;
    bool operator==(const event_t& other) const = default;
  };

  QDPResponseGetEventList(uint8_t status, const uint8_t* data, size_t length);
  QDPResponseGetEventList(const QDPResponseGetEventList& other);
  ~QDPResponseGetEventList() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  // Replaces the stored payload with the event type, the count, the text length and the event
  // text built from the list. More than 65535 events, an event text over 65535 bytes or a
  // payload over the record's limit throws std::length_error and changes nothing.
  void encodePayload();
  // Makes every comment safe for the event text: ';' becomes ',' and a blank '_'.
  void sanitizeComments();

  std::vector<event_t>& getEvents() { return events_; }
  const std::vector<event_t>& getEvents() const { return events_; }

 private:
  std::vector<event_t> events_;
};

// Common response line, then for status OK "[" event type name "] " and per event "[" time ";"
// text ";" index ";" comment "] ", the time as whole UTC seconds "YYYY-MM-DD hh:mm:ss".
std::ostream& operator<<(std::ostream& os, const QDPResponseGetEventList& response);
