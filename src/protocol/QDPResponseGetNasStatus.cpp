#include "protocol/QDPResponseGetNasStatus.h"

#include "messages/core/StreamFormatGuard.h"
#include "protocol/QDPNames.h"

QDPResponseGetNasStatus::QDPResponseGetNasStatus(uint8_t status, const uint8_t* data, size_t length)
    : Base(status, data, length) {}

QDPResponseGetNasStatus::QDPResponseGetNasStatus(const QDPResponseGetNasStatus& other) = default;
QDPResponseGetNasStatus::~QDPResponseGetNasStatus() = default;

std::unique_ptr<MessageBase> QDPResponseGetNasStatus::clone() const {
  return std::make_unique<QDPResponseGetNasStatus>(*this);
}

std::ostream& QDPResponseGetNasStatus::print(std::ostream& os) const { return os << *this; }

std::ostream& operator<<(std::ostream& os, const QDPResponseGetNasStatus& response) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  os << static_cast<const QDPMessageResponse&>(response);
  if (response.getStatus() != QDPSTATUS_OK) return os;
  return os << (response.isTrayClosed() ? "[tray closed]" : "[tray open]");
}
