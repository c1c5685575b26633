/*
 * Gives the two-value response template its concrete type: construction hands the bytes to the
 * template, which decodes them, and this code adds copying and printing.
 */
#include "protocol/QDPResponseGetConfigValue.h"

#include "messages/core/StreamFormatGuard.h"
#include "protocol/QDPNames.h"

QDPResponseGetConfigValue::QDPResponseGetConfigValue(uint8_t status, const uint8_t* data, size_t length)
    : Base(status, data, length) {}

QDPResponseGetConfigValue::QDPResponseGetConfigValue(const QDPResponseGetConfigValue& other) = default;
QDPResponseGetConfigValue::~QDPResponseGetConfigValue() = default;

std::unique_ptr<MessageBase> QDPResponseGetConfigValue::clone() const {
  return std::make_unique<QDPResponseGetConfigValue>(*this);
}

std::ostream& QDPResponseGetConfigValue::print(std::ostream& os) const { return os << *this; }

std::ostream& operator<<(std::ostream& os, const QDPResponseGetConfigValue& response) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  os << static_cast<const QDPMessageResponse&>(response);
  if (response.getStatus() != QDPSTATUS_OK) return os;
  // Only the status is tested, not validity, so an OK response with a payload that is too short
  // still prints, showing 0 for what was not read.
  return os << "[config type=" << response.getValue1() << "] [config value=" << response.getValue2() << "] ";
}
