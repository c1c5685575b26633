#include "protocol/QDPResponseGetActiveFK.h"

#include <stdexcept>

#include "messages/core/StreamFormatGuard.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPPayloadCursor.h"
#include "protocol/QDPResponseTemplates.h"

QDPResponseGetActiveFK::QDPResponseGetActiveFK(uint8_t status, const uint8_t* data, size_t length)
    : QDPMessageResponse(QDPID_GET_ACTIVE_FK, status, data, length) {
  if (getStatus() != QDPSTATUS_OK) return;
  if (getPayloadSize() < 2) {
    setInvalid();
    return;
  }
  QDPPayloadCursor in(getPayloadBytes());
  uint8_t count = 0;
  in.read(count);
  while (functionKeys_.size() < count && in.remaining() != 0) {
    functionKey_t key;
    in.read(key.number);
    if (!in.readPrefixedText<2>(key.name)) break;
    functionKeys_.push_back(std::move(key));
  }
  if (functionKeys_.size() != count) setInvalid();
}

QDPResponseGetActiveFK::QDPResponseGetActiveFK(const QDPResponseGetActiveFK& other) = default;
QDPResponseGetActiveFK::~QDPResponseGetActiveFK() = default;

std::unique_ptr<MessageBase> QDPResponseGetActiveFK::clone() const {
  return std::make_unique<QDPResponseGetActiveFK>(*this);
}

std::ostream& QDPResponseGetActiveFK::print(std::ostream& os) const { return os << *this; }

void QDPResponseGetActiveFK::encodePayload() {
  if (functionKeys_.size() > 0xFF) {
    throw std::length_error("QDPResponseGetActiveFK: " + std::to_string(functionKeys_.size()) +
                            " function keys exceed the one-byte count");
  }
  std::vector<uint8_t> bytes = getPayloadBytes();
  appendUInt8(bytes, static_cast<uint8_t>(functionKeys_.size()));
  for (const functionKey_t& key : functionKeys_) {
    appendUInt8(bytes, key.number);
    appendString16(bytes, key.name);
  }
  qdp_response_detail::checkResponsePayloadSize(bytes.size());
  payload() = std::move(bytes);
}

std::ostream& operator<<(std::ostream& os, const QDPResponseGetActiveFK& response) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  os << static_cast<const QDPMessageResponse&>(response);
  if (response.getStatus() != QDPSTATUS_OK) return os;
  if (response.getFunctionKeys().empty()) return os << "[]";
  for (const auto& key : response.getFunctionKeys()) {
    os << "[F" << static_cast<unsigned>(key.number) << "," << key.name << "] ";
  }
  return os;
}
