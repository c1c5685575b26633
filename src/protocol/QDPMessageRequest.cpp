#include "protocol/QDPMessageRequest.h"

#include <cstring>
#include <new>
#include <sstream>
#include <stdexcept>

#include "messages/core/BigEndian.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"
#include "messages/core/TraceRecord.h"
#include "protocol/QDPHandWrittenMessages.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPRequestInstances.h"

QDPMessageRequest::QDPMessageRequest(qdpMsgID_t id) : QDPMessageBase(MSGID_QDP_CLIENT_REQUEST, id) {}

QDPMessageRequest::QDPMessageRequest(qdpMsgID_t id, const uint8_t* data, size_t length)
    : QDPMessageBase(MSGID_QDP_CLIENT_REQUEST, id, data, length) {}

QDPMessageRequest::QDPMessageRequest(qdpMsgID_t id, PayloadCapacity capacity)
    : QDPMessageBase(MSGID_QDP_CLIENT_REQUEST, id, capacity) {}

QDPMessageRequest::QDPMessageRequest(const QDPMessageRequest& other) = default;
QDPMessageRequest::~QDPMessageRequest() = default;

std::unique_ptr<MessageBase> QDPMessageRequest::create(const uint8_t* data, size_t length) {
  constexpr size_t kHeader = 15;  // length word, message ID, header word, time stamp, identifier
  // A record too short for the header is refused like any other short record, so that a
  // reader that keeps undecodable records keeps its bytes.
  if (data == nullptr || length < kHeader) {
    throw InvalidMessageException(InvalidMessageException::kInvalidLength, "QDP request record too short");
  }
  const auto id = static_cast<qdpMsgID_t>(data[14]);
  const uint8_t* payload = data + kHeader;
  const size_t payloadLength = length - kHeader;
  std::unique_ptr<QDPMessageRequest> request;
  try {
    request = createHandWrittenRequest(id, payload, payloadLength);
    if (request == nullptr) request = createTemplateRequest(id, payload, payloadLength);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    // Received bytes never make the factory fail: a decoder that gives up keeps the bytes as
    // the plain request, marked as not decoded.
    request.reset();
    auto plain = std::make_unique<QDPMessageRequest>(id, payload, payloadLength);
    plain->setInvalid();
    request = std::move(plain);
  }
  if (request == nullptr) request = std::make_unique<QDPMessageRequest>(id, payload, payloadLength);
  request->setTimeStamp(readUInt64BE(data + 6));
  request->setFlagWord(readUInt16BE(data + 4));
  return request;
}

std::unique_ptr<MessageBase> QDPMessageRequest::clone() const { return std::make_unique<QDPMessageRequest>(*this); }

uint32_t QDPMessageRequest::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  // The header writer checks the capacity against the whole record and refuses a length past
  // the length word: once it has written, identifier and payload fit.
  uint8_t* p = cursor;
  if (MessageBase::writeToByteArray(p, capacity, withSync) == 0) return 0;
  *p++ = static_cast<uint8_t>(getId());
  const std::vector<uint8_t>& payload = getPayloadBytes();
  if (!payload.empty()) std::memcpy(p, payload.data(), payload.size());
  cursor = p + payload.size();
  return static_cast<uint32_t>(kRecordHeaderLength + 1 + payload.size());
}

uint32_t QDPMessageRequest::serialize(std::vector<uint8_t>& bytes, bool withSync, bool append) const {
  // The base refuses and reports a record its length word cannot state.
  if (getPayloadSize() > kMaxRequestPayload) return MessageBase::serialize(bytes, withSync, append);
  const size_t size = kRecordHeaderLength + 1 + getPayloadSize() + 2 + (withSync ? kRecordSyncBytes : 0);
  const size_t start = append ? bytes.size() : 0;
  bytes.resize(start + size);
  uint8_t* cursor = bytes.data() + start;
  // The record is exactly size bytes and its length fits the length word, so the writer cannot
  // refuse; should it ever, an appended record is taken back.
  const uint32_t written = QDPMessageRequest::writeToByteArray(cursor, size, withSync);
  if (written == 0) bytes.resize(start);
  return written;
}

uint32_t QDPMessageRequest::getLength() const {
  // A payload past the length word's reach still reports a length above 65535, so that the
  // writer refuses it instead of wrapping.
  const size_t length = MessageBase::getLength() + 1 + getPayloadSize();
  return length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length);
}

bool QDPMessageRequest::equals(const MessageBase&) const { return false; }

std::ostream& QDPMessageRequest::print(std::ostream& os) const { return os << *this; }

std::string QDPMessageRequest::toString() const {
  std::ostringstream os;
  os << *this;
  return os.str();
}

void QDPMessageRequest::checkEncodedPayloadSize() const {
  if (getPayloadSize() > kMaxRequestPayload) {
    throw std::length_error("QDP request payload of " + std::to_string(getPayloadSize()) +
                            " bytes exceeds the record's length word");
  }
}

std::ostream& operator<<(std::ostream& os, const QDPMessageRequest& request) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  printMessageHeader(os, request);
  os << "  QDPRequest  | [" << request.getId() << "] [" << request.getPayloadSize() << "] ";
  if (request.getPayloadSize() == 0) return os;
  if (QDPMessageBase::requestCarriesSecret(request.getId())) return os << kQdpHiddenText;
  os.flags(std::ios_base::hex | std::ios_base::fixed);
  const std::vector<uint8_t>& payload = request.getPayloadBytes();
  writeHexByteRange(os, payload.data(), payload.data() + payload.size());
  return os;
}

std::ostream& writeNameAt(std::ostream& os, std::span<const char* const> names, size_t index) {
  if (index < names.size()) return os << names[index];
  return os << "<unknown: " << index << ">";
}
