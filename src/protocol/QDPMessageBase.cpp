#include "protocol/QDPMessageBase.h"

#include <string>

#include "common/ClientLogHandler.h"
#include "messages/core/BigEndian.h"

const char* const kQdpHiddenText = "<hidden>";

QDPMessageBase::QDPMessageBase(uint16_t messageId, qdpMsgID_t id)
    : MessageBase(messageId, 0), id_(id) {}

QDPMessageBase::QDPMessageBase(uint16_t messageId, qdpMsgID_t id, const uint8_t* data, size_t length)
    : QDPMessageBase(messageId, id) {
  if (data != nullptr && length != 0) payload_.assign(data, data + length);
}

QDPMessageBase::QDPMessageBase(uint16_t messageId, qdpMsgID_t id, PayloadCapacity capacity)
    : QDPMessageBase(messageId, id) {
  // A text or list too long for its length field throws once encoded; reserving for it first
  // would only hold memory that is never used.
  payload_.reserve(capacity.bytes < kMaxRequestPayload ? capacity.bytes : kMaxRequestPayload);
}

QDPMessageBase::QDPMessageBase(const QDPMessageBase& other) = default;
QDPMessageBase::~QDPMessageBase() = default;

const std::string& QDPMessageBase::getName() const {
  // Every protocol message has the same name; one copy serves them all.
  static const std::string name = "NotSet";
  return name;
}

std::string QDPMessageBase::getString(size_t position, size_t lengthBytes) const {
  if (lengthBytes != 1 && lengthBytes != 2) return {};
  if (position > payload_.size() || lengthBytes > payload_.size() - position) return {};
  const uint8_t* prefix = payload_.data() + position;
  const size_t length = lengthBytes == 1 ? prefix[0] : readUInt16BE(prefix);
  const size_t start = position + lengthBytes;
  if (length > payload_.size() - start) {
    // Printing damaged records is routine (trace views, conversions): the client log says so,
    // never the standard error stream.
    ClientLogHandler::log(LogLevel::Error, "QDPMessageBase::getString",
                          "can't extract string, strStartPos(" + std::to_string(start) + ") + strSize(" +
                              std::to_string(length) + ") <= data.size(" + std::to_string(payload_.size()) + ")");
    return {};
  }
  return std::string(reinterpret_cast<const char*>(payload_.data() + start), length);
}

bool QDPMessageBase::requestCarriesSecret(qdpMsgID_t id) {
  switch (id) {
    case QDPID_SET_PWFILE:        // the password-protection file
    case QDPID_SETUP_WLAN:        // WLAN name and password
    case QDPID_GET_KEY_FOR_SEED:  // the seed of a seed-and-key exchange
      return true;
    default:
      return false;
  }
}

bool QDPMessageBase::responseCarriesSecret(qdpMsgID_t requestId) {
  switch (requestId) {
    case QDPID_GET_PWFILE:        // the password-protection file
    case QDPID_SET_PWFILE:        // its path, hidden in the request as well
    case QDPID_GET_KEY_FOR_SEED:  // the computed key
      return true;
    default:
      return false;
  }
}
