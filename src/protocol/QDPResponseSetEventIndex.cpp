#include "protocol/QDPResponseSetEventIndex.h"

#include "protocol/EventIndexText.h"

QDPResponseSetEventIndex::QDPResponseSetEventIndex(uint8_t status, const uint8_t* data, size_t length)
    : Base(status, data, length) {}

QDPResponseSetEventIndex::QDPResponseSetEventIndex(const QDPResponseSetEventIndex& other) = default;
QDPResponseSetEventIndex::~QDPResponseSetEventIndex() = default;

std::unique_ptr<MessageBase> QDPResponseSetEventIndex::clone() const {
  return std::make_unique<QDPResponseSetEventIndex>(*this);
}

std::ostream& QDPResponseSetEventIndex::print(std::ostream& os) const { return os << *this; }

std::ostream& operator<<(std::ostream& os, const QDPResponseSetEventIndex& response) {
  return writeEventIndexResponse(os, response, response.getValue1(), response.getValue2());
}
