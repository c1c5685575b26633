#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>

#include "protocol/QDPResponseTemplates.h"

// Answer to QDPID_GET_EVENT_INDEX: the index of one event type as the logger now holds it.
//
// Payload (status OK): event type (1, an eventid_t, the template's value 1), index (4, value 2).
// Decoding is the template's: a payload under 5 bytes is invalid and keeps what fitted.
class QDPResponseGetEventIndex
    : public Simple2MessageResponse<QDPMessageBase::QDPID_GET_EVENT_INDEX, uint8_t, uint32_t> {
  using Base = Simple2MessageResponse<QDPMessageBase::QDPID_GET_EVENT_INDEX, uint8_t, uint32_t>;

 public:
  QDPResponseGetEventIndex(uint8_t status, const uint8_t* data, size_t length);
  QDPResponseGetEventIndex(const QDPResponseGetEventIndex& other);
  ~QDPResponseGetEventIndex() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;
};

// Common response line, then for status OK "[eventId=" event type name "] [index=" index "] ".
std::ostream& operator<<(std::ostream& os, const QDPResponseGetEventIndex& response);
