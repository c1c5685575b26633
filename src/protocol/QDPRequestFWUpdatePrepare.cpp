#include "protocol/QDPRequestFWUpdatePrepare.h"

#include "protocol/PayloadValues.h"

QDPRequestFWUpdatePrepare::QDPRequestFWUpdatePrepare(const std::string& path, bool force)
    : Base(path, PayloadCapacity{1}), force_(force) {
  appendUInt8(payload(), force_ ? 1 : 0);
}

QDPRequestFWUpdatePrepare::QDPRequestFWUpdatePrepare(const uint8_t* data, size_t length) : Base(data, length) {
  const size_t size = getPayloadSize();
  const size_t forceAt = size == 0 ? 1 : 1 + static_cast<size_t>(*getPayload(0));
  if (forceAt < size) {
    force_ = *getPayload(forceAt) != 0;
  } else {
    setInvalid();
  }
}

QDPRequestFWUpdatePrepare::QDPRequestFWUpdatePrepare(const QDPRequestFWUpdatePrepare& other) = default;
QDPRequestFWUpdatePrepare::~QDPRequestFWUpdatePrepare() = default;

std::unique_ptr<MessageBase> QDPRequestFWUpdatePrepare::clone() const {
  return std::make_unique<QDPRequestFWUpdatePrepare>(*this);
}

std::ostream& QDPRequestFWUpdatePrepare::print(std::ostream& os) const {
  return qdp_request_detail::printRequest(os, *this, [&] {
    os << "[" << getPath() << "] [force=" << (force_ ? "true" : "false") << "]";
  });
}
