#include "protocol/QDPResponseGetEventIndex.h"

#include "protocol/EventIndexText.h"

QDPResponseGetEventIndex::QDPResponseGetEventIndex(uint8_t status, const uint8_t* data, size_t length)
    : Base(status, data, length) {}

QDPResponseGetEventIndex::QDPResponseGetEventIndex(const QDPResponseGetEventIndex& other) = default;
QDPResponseGetEventIndex::~QDPResponseGetEventIndex() = default;

std::unique_ptr<MessageBase> QDPResponseGetEventIndex::clone() const {
  return std::make_unique<QDPResponseGetEventIndex>(*this);
}

std::ostream& QDPResponseGetEventIndex::print(std::ostream& os) const { return os << *this; }

std::ostream& operator<<(std::ostream& os, const QDPResponseGetEventIndex& response) {
  return writeEventIndexResponse(os, response, response.getValue1(), response.getValue2());
}
