#include "protocol/QDPResponseGetKeyForSeed.h"

#include <stdexcept>

#include "messages/core/StreamFormatGuard.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPNames.h"
#include "protocol/ResponsePayloadBlock.h"

QDPResponseGetKeyForSeed::QDPResponseGetKeyForSeed(uint8_t status, const uint8_t* data, size_t length)
    : Base(status, data, length) {
  if (status != QDPSTATUS_OK) return;
  const size_t size = getPayloadSize();
  if (size == 0) {
    setInvalid();
    return;
  }
  const size_t textLength = *getPayload(0);
  if (size < textLength + 3) {
    setInvalid();
    return;
  }
  const size_t keyLength = *getPayload(2 + textLength);
  if (size - (textLength + 3) < keyLength) {
    setInvalid();
    return;
  }
  id_ = *getPayload(1 + textLength);
  const std::vector<uint8_t>& bytes = getPayloadBytes();
  const auto keyStart = bytes.begin() + static_cast<std::ptrdiff_t>(textLength + 3);
  key_.assign(keyStart, keyStart + static_cast<std::ptrdiff_t>(keyLength));
}

QDPResponseGetKeyForSeed::QDPResponseGetKeyForSeed(const std::string& text, uint8_t id, uint8_t keyLength,
                                                   const uint8_t* key)
    : Base(text), id_(id) {
  if (key == nullptr && keyLength != 0) throw std::invalid_argument("seed-and-key response: key bytes missing");
  if (keyLength != 0) key_.assign(key, key + keyLength);
  std::vector<uint8_t> block;
  appendUInt8(block, id);
  appendUInt8(block, keyLength);
  block.insert(block.end(), key_.begin(), key_.end());
  appendResponseBlock(payload(), block);
}

QDPResponseGetKeyForSeed::QDPResponseGetKeyForSeed(const QDPResponseGetKeyForSeed& other) = default;
QDPResponseGetKeyForSeed::~QDPResponseGetKeyForSeed() = default;

std::unique_ptr<MessageBase> QDPResponseGetKeyForSeed::clone() const {
  return std::make_unique<QDPResponseGetKeyForSeed>(*this);
}

std::ostream& QDPResponseGetKeyForSeed::print(std::ostream& os) const { return os << *this; }

uint8_t QDPResponseGetKeyForSeed::getSeedKeyErrorType() const {
  const size_t size = getPayloadSize();
  if (getStatus() != QDPSTATUS_ERROR || size < 3) return kNoSeedKeyErrorType;
  const size_t textLength = *getPayload(1);
  if (size != textLength + 3) return kNoSeedKeyErrorType;
  return *getPayload(textLength + 2);
}

std::ostream& operator<<(std::ostream& os, const QDPResponseGetKeyForSeed& response) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  os << static_cast<const QDPMessageResponse&>(response);
  if (response.getStatus() != QDPSTATUS_OK) return os;
  // The key opens the ECU: it stays out of every log line and trace view.
  return os << "[" << response.getText() << ", id=" << static_cast<unsigned>(response.getKeyId())
            << ", key=" << kQdpHiddenText << "] ";
}
