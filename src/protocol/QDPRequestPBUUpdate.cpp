#include "protocol/QDPRequestPBUUpdate.h"

#include "common/ClientLogHandler.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPPayloadCursor.h"

namespace {
constexpr uint8_t kTypeFile = 1;
}

QDPRequestPBUUpdate::QDPRequestPBUUpdate(uint8_t type, const std::string& path, uint8_t number1, uint16_t number2)
    : Base(type, PayloadCapacity{type == kTypeFile ? 1 + qdp_request_detail::prefixedTextSize(2, path) + 3 : 1}) {
  if (type != kTypeFile) return;
  appendString16(payload(), path);
  path_ = path;
  number1_ = number1;
  number2_ = number2;
  appendUInt8(payload(), number1_);
  appendUInt16(payload(), number2_);
  checkEncodedPayloadSize();
}

QDPRequestPBUUpdate::QDPRequestPBUUpdate(const uint8_t* data, size_t length) : Base(data, length) {
  const size_t size = getPayloadSize();
  if (size == 0) return;  // already invalid
  if (getType() == 0) {
    if (size > 1) {
      // Recorded and relayed records reach this decoder in bulk: the client log, not stderr.
      ClientLogHandler::log(LogLevel::Warning, "QDPRequestPBUUpdate::QDPRequestPBUUpdate", "dataSize mismatch");
      setInvalid();
    }
    return;
  }
  if (getType() != kTypeFile) return;
  QDPPayloadCursor in(getPayloadBytes(), 1);
  if (!in.readPrefixedText<2>(path_) || !in.has(3)) {
    setInvalid();
    return;
  }
  in.read(number1_);
  in.read(number2_);
}

QDPRequestPBUUpdate::QDPRequestPBUUpdate(const QDPRequestPBUUpdate& other) = default;
QDPRequestPBUUpdate::~QDPRequestPBUUpdate() = default;

std::unique_ptr<MessageBase> QDPRequestPBUUpdate::clone() const { return std::make_unique<QDPRequestPBUUpdate>(*this); }

std::ostream& QDPRequestPBUUpdate::print(std::ostream& os) const {
  return qdp_request_detail::printRequest(os, *this, [&] {
    os << "[type=" << static_cast<unsigned>(getType());
    if (getType() == kTypeFile) {
      os << "," << path_ << "," << static_cast<unsigned>(number1_) << "," << number2_;
    }
    os << "]";
  });
}
