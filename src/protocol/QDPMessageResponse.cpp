#include "protocol/QDPMessageResponse.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

#include "messages/core/BigEndian.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPHandWrittenMessages.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPResponseInstances.h"

namespace {

std::vector<uint8_t> statusPayload(uint8_t first, const uint8_t* block, size_t length) {
  if (block != nullptr && length > 0xFF) {
    throw std::length_error("QDP status payload: text of " + std::to_string(length) + " bytes exceeds its one-byte length");
  }
  if (block == nullptr || length == 0) return {first};
  std::vector<uint8_t> payload(2 + length);
  payload[0] = first;
  payload[1] = static_cast<uint8_t>(length);
  std::copy(block, block + length, payload.begin() + 2);
  return payload;
}

// The text of a progress or error payload as the request states take it: behind the length
// byte at index 1, cut to the bytes present.
std::string statusText(const std::vector<uint8_t>& payload) {
  if (payload.size() < 2) return {};
  const size_t length = std::min<size_t>(payload[1], payload.size() - 2);
  return std::string(reinterpret_cast<const char*>(payload.data() + 2), length);
}

std::vector<uint8_t> statusPayload(uint8_t first, const std::string& text) {
  std::vector<uint8_t> payload{first};
  appendString(payload, text);
  return payload;
}

}  // namespace

QDPMessageResponse::QDPMessageResponse(qdpMsgID_t requestId, uint8_t status, const uint8_t* data, size_t length)
    : QDPMessageBase(MSGID_QDP_CLIENT_RESPONSE, QDPID_STATUS, data, length), requestId_(requestId), status_(status) {}

QDPMessageResponse::QDPMessageResponse(const QDPMessageResponse& other) = default;
QDPMessageResponse::~QDPMessageResponse() = default;

std::unique_ptr<MessageBase> QDPMessageResponse::create(const uint8_t* data, size_t length) {
  constexpr size_t kHeader = 17;  // record header, own identifier, request identifier, status
  // A record too short for the header is refused like any other short record, so that a
  // reader that keeps undecodable records keeps its bytes.
  if (data == nullptr || length < kHeader) {
    throw InvalidMessageException(InvalidMessageException::kInvalidLength, "QDP response record too short");
  }
  const auto requestId = static_cast<qdpMsgID_t>(data[15]);
  const uint8_t status = data[16];
  const uint8_t* payload = data + kHeader;
  const size_t payloadLength = length - kHeader;
  std::unique_ptr<QDPMessageResponse> response;
  try {
    response = createHandWrittenResponse(requestId, status, payload, payloadLength);
    if (response == nullptr) response = createTemplateResponse(requestId, status, payload, payloadLength);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    // Received bytes never make the factory fail: a decoder that gives up keeps the bytes as
    // the plain response, marked as not decoded.
    response.reset();
    auto plain = std::make_unique<QDPMessageResponse>(requestId, status, payload, payloadLength);
    plain->setInvalid();
    response = std::move(plain);
  }
  if (response == nullptr) {
    response = std::make_unique<QDPMessageResponse>(requestId, status, payload, payloadLength);
  }
  response->setTimeStamp(readUInt64BE(data + 6));
  response->setFlagWord(readUInt16BE(data + 4));
  return response;
}

std::unique_ptr<MessageBase> QDPMessageResponse::clone() const { return std::make_unique<QDPMessageResponse>(*this); }

uint32_t QDPMessageResponse::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    out.writeUInt8(static_cast<uint8_t>(getId()));
    out.writeUInt8(static_cast<uint8_t>(requestId_));
    out.writeUInt8(status_);
    out.writeBytes(getPayloadBytes());
  });
}

uint32_t QDPMessageResponse::getLength() const {
  const size_t length = MessageBase::getLength() + 3 + getPayloadSize();
  return length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length);
}

bool QDPMessageResponse::equals(const MessageBase&) const { return false; }

std::ostream& QDPMessageResponse::print(std::ostream& os) const { return os << *this; }

uint8_t QDPMessageResponse::getErrorCode() const {
  if (status_ != QDPSTATUS_ERROR || getPayloadSize() == 0) return 0;
  return *getPayload(0);
}

std::string QDPMessageResponse::getErrorText() const {
  if (status_ != QDPSTATUS_ERROR) return {};
  return statusText(getPayloadBytes());
}

std::optional<uint8_t> QDPMessageResponse::getProgressPercent() const {
  if (status_ != QDPSTATUS_PROGRESS || getPayloadSize() == 0) return std::nullopt;
  return *getPayload(0);
}

std::string QDPMessageResponse::getProgressText() const {
  if (status_ != QDPSTATUS_PROGRESS || getPayloadSize() <= 2) return {};
  return statusText(getPayloadBytes());
}

std::optional<uint16_t> QDPMessageResponse::getProgressValue() const {
  if (status_ != QDPSTATUS_PROGRESS || getPayloadSize() < 2) return std::nullopt;
  const size_t at = 2 + static_cast<size_t>(*getPayload(1));
  if (getPayloadSize() < at + 2) return std::nullopt;
  return static_cast<uint16_t>((*getPayload(at) << 8) | *getPayload(at + 1));
}

void QDPMessageResponse::setError(uint8_t code, const std::string& text) {
  payload() = statusPayload(code, text);
  status_ = QDPSTATUS_ERROR;
}

void QDPMessageResponse::setError(int32_t code, const uint8_t* block, size_t length) {
  payload() = statusPayload(static_cast<uint8_t>(code), block, length);
  status_ = QDPSTATUS_ERROR;
}

void QDPMessageResponse::setProgress(uint8_t percent, const std::string& text) {
  payload() = statusPayload(percent, text);
  status_ = QDPSTATUS_PROGRESS;
}

void QDPMessageResponse::setProgress(uint8_t percent, const std::string& text, uint16_t value) {
  std::vector<uint8_t> bytes = statusPayload(percent, text);
  appendUInt16(bytes, value);
  payload() = std::move(bytes);
  status_ = QDPSTATUS_PROGRESS;
}

void QDPMessageResponse::setProgress(uint8_t percent, const uint8_t* block, size_t length) {
  payload() = statusPayload(percent, block, length);
  status_ = QDPSTATUS_PROGRESS;
}

namespace {

// The bytes from index to the end in hex, or "<hidden>" when they carry a secret.
void writeBytesFrom(std::ostream& os, const QDPMessageResponse& response, size_t index, bool secret) {
  const std::vector<uint8_t>& payload = response.getPayloadBytes();
  if (index >= payload.size()) return;
  if (secret) {
    os << kQdpHiddenText;
    return;
  }
  os.flags(std::ios_base::hex | std::ios_base::fixed);
  writeHexByteRange(os, payload.data() + index, payload.data() + payload.size());
}

// The text of a progress or error payload and the bytes behind it. A text that runs past the
// payload is written empty, with no bytes behind it. For an answer that carries a secret both
// are replaced: a logger may put the secret into a report as well.
void writeStatusTextAndTail(std::ostream& os, const QDPMessageResponse& response, bool secret) {
  if (response.getPayloadSize() < 4) return;
  if (secret) {
    os << " [" << kQdpHiddenText << "] ";
    return;
  }
  os << " [" << response.getString(1, 1) << "] ";
  writeBytesFrom(os, response, 2 + static_cast<size_t>(*response.getPayload(1)), false);
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const QDPMessageResponse& response) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  printMessageHeader(os, response);
  os << "  QDPResponse | [" << response.getId() << ", " << response.getRequestId() << ", "
     << static_cast<QDPStatus>(response.getStatus()) << "] ";
  const bool secret = QDPMessageBase::responseCarriesSecret(response.getRequestId());
  const size_t size = response.getPayloadSize();
  switch (response.getStatus()) {
    case QDPSTATUS_NOTAVAILABLE:
      if (size == 0) break;
      [[fallthrough]];
    case QDPSTATUS_OK:
      os << "[" << size << "] ";
      writeBytesFrom(os, response, 0, secret);
      break;
    case QDPSTATUS_PROGRESS:
      if (size == 0) {
        os << "[ ??%]";
        break;
      }
      os << "[";
      os.fill(' ');
      os.width(2);
      os << static_cast<unsigned>(*response.getPayload(0));
      os.fill('0');
      os << "%]";
      writeStatusTextAndTail(os, response, secret);
      break;
    case QDPSTATUS_ERROR:
      if (size == 0) break;
      os << "[" << static_cast<QDPErrorCode>(*response.getPayload(0)) << "]";
      writeStatusTextAndTail(os, response, secret);
      break;
    default:
      break;
  }
  return os;
}
