#include "protocol/QDPRequestGetKeyForSeed.h"

#include <stdexcept>

#include "protocol/PayloadValues.h"
#include "protocol/QDPPayloadCursor.h"

namespace {

std::vector<uint8_t> copySeed(uint8_t seedLength, const uint8_t* seed) {
  if (seedLength == 0) return {};
  if (seed == nullptr) throw std::invalid_argument("seed-and-key request: seed bytes missing");
  return std::vector<uint8_t>(seed, seed + seedLength);
}

}  // namespace

QDPRequestGetKeyForSeed::QDPRequestGetKeyForSeed(const std::string& text, uint8_t id, uint8_t priv,
                                                 uint8_t seedLength, const uint8_t* seed)
    : Base(text, PayloadCapacity{3 + static_cast<size_t>(seedLength)}),
      id_(id),
      priv_(priv),
      seed_(copySeed(seedLength, seed)) {
  encodeFields();
}

QDPRequestGetKeyForSeed::QDPRequestGetKeyForSeed(const std::string& text, uint8_t id, uint8_t priv,
                                                 const std::vector<uint8_t>& seed)
    : Base(text, PayloadCapacity{3 + seed.size()}), id_(id), priv_(priv), seed_(seed) {
  encodeFields();
}

void QDPRequestGetKeyForSeed::encodeFields() {
  if (seed_.size() > 0xFF) {
    throw std::length_error("seed-and-key request: seed of " + std::to_string(seed_.size()) +
                            " bytes exceeds its one-byte count");
  }
  appendUInt8(payload(), id_);
  appendUInt8(payload(), priv_);
  appendUInt8(payload(), static_cast<uint8_t>(seed_.size()));
  payload().insert(payload().end(), seed_.begin(), seed_.end());
}

QDPRequestGetKeyForSeed::QDPRequestGetKeyForSeed(const uint8_t* data, size_t length) : Base(data, length) {
  const size_t size = getPayloadSize();
  QDPPayloadCursor in(getPayloadBytes(), size == 0 ? 0 : 1 + static_cast<size_t>(*getPayload(0)));
  // An empty seed is a complete request: text, id, priv and the count 0.
  uint8_t seedLength = 0;
  if (size == 0 || !in.has(3)) {
    setInvalid();
    return;
  }
  in.read(id_);
  in.read(priv_);
  in.read(seedLength);
  if (!in.readBytes(seedLength, seed_)) setInvalid();
}

QDPRequestGetKeyForSeed::QDPRequestGetKeyForSeed(const QDPRequestGetKeyForSeed& other) = default;
QDPRequestGetKeyForSeed::~QDPRequestGetKeyForSeed() = default;

std::unique_ptr<MessageBase> QDPRequestGetKeyForSeed::clone() const {
  return std::make_unique<QDPRequestGetKeyForSeed>(*this);
}

std::ostream& QDPRequestGetKeyForSeed::print(std::ostream& os) const {
  return qdp_request_detail::printRequest(os, *this, [&] {
    os << "[" << getText() << ", id=" << static_cast<unsigned>(id_) << ", priv=" << static_cast<unsigned>(priv_)
       << ", seed=" << kQdpHiddenText << "] ";
  });
}
