#include "protocol/QDPResponseGetMemDevs.h"

#include "messages/core/StreamFormatGuard.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPPayloadCursor.h"

QDPResponseGetMemDevs::QDPResponseGetMemDevs(uint8_t status, const uint8_t* data, size_t length)
    : QDPMessageResponse(QDPID_GET_MEMDEVS, status, data, length) {
  QDPPayloadCursor in(getPayloadBytes());
  for (memDevInfo_t& device : memDevs_) {
    uint8_t connection = 0;
    uint8_t state = 0;
    if (!in.read(connection)) break;
    device.connection = connection;
    if (!in.read(state)) break;
    device.status = state;
  }
}

QDPResponseGetMemDevs::QDPResponseGetMemDevs(const MemDevInfos& memDevs)
    : QDPMessageResponse(QDPID_GET_MEMDEVS, QDPSTATUS_OK, nullptr, 0), memDevs_(memDevs) {
  for (const memDevInfo_t& device : memDevs_) {
    appendUInt8(payload(), static_cast<uint8_t>(device.connection));
    appendUInt8(payload(), static_cast<uint8_t>(device.status));
  }
}

QDPResponseGetMemDevs::QDPResponseGetMemDevs(const QDPResponseGetMemDevs& other) = default;
QDPResponseGetMemDevs::~QDPResponseGetMemDevs() = default;

std::unique_ptr<MessageBase> QDPResponseGetMemDevs::clone() const {
  return std::make_unique<QDPResponseGetMemDevs>(*this);
}

std::ostream& QDPResponseGetMemDevs::print(std::ostream& os) const { return os << *this; }

std::ostream& operator<<(std::ostream& os, const QDPResponseGetMemDevs& response) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  os << static_cast<const QDPMessageResponse&>(response);
  if (response.getStatus() != QDPSTATUS_OK) return os;
  return printMemDevInfos(os, response.getMemDevs());
}
