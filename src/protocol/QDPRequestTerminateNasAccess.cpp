#include "protocol/QDPRequestTerminateNasAccess.h"

#include "messages/system/NasIdentificationMessage.h"

QDPRequestTerminateNasAccess::QDPRequestTerminateNasAccess(const uint8_t* data, size_t length) : Base(data, length) {}

QDPRequestTerminateNasAccess::QDPRequestTerminateNasAccess(const QDPRequestTerminateNasAccess& other) = default;
QDPRequestTerminateNasAccess::~QDPRequestTerminateNasAccess() = default;

std::unique_ptr<MessageBase> QDPRequestTerminateNasAccess::clone() const {
  return std::make_unique<QDPRequestTerminateNasAccess>(*this);
}

std::ostream& QDPRequestTerminateNasAccess::print(std::ostream& os) const {
  return qdp_request_detail::printRequest(os, *this, [&] {
    os << "[" << (isUrgent() ? "" : "not ") << "urgent] [reason: ";
    printNasState(os, getReason());
    os << "]";
  });
}
