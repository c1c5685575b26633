#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/QDPRequestTemplates.h"

// Seed-and-key access to an ECU through the logger (QDPID_GET_KEY_FOR_SEED): the logger answers
// with the key for the seed. The seed is a secret: no text form shows it.
//
// Payload:
//    0    1  L
//    1    L  text by which the logger selects the computation
//    1+L  1  id of the exchange
//    2+L  1  priv, the privilege asked for
//    3+L  1  S
//    4+L  S  seed (S may be 0)
class QDPRequestGetKeyForSeed : public StringMessageRequest<QDPMessageBase::QDPID_GET_KEY_FOR_SEED, 1> {
  using Base = StringMessageRequest<QDPMessageBase::QDPID_GET_KEY_FOR_SEED, 1>;

 public:
  // A copy of seedLength bytes from seed (none may be null when seedLength is not 0: that
  // throws std::invalid_argument). A text over 255 bytes throws std::length_error.
  QDPRequestGetKeyForSeed(const std::string& text, uint8_t id, uint8_t priv, uint8_t seedLength, const uint8_t* seed);
  // A seed over 255 bytes throws std::length_error: its count byte could not state it.
  QDPRequestGetKeyForSeed(const std::string& text, uint8_t id, uint8_t priv, const std::vector<uint8_t>& seed);
  QDPRequestGetKeyForSeed(const uint8_t* data, size_t length);
  QDPRequestGetKeyForSeed(const QDPRequestGetKeyForSeed& other);
  ~QDPRequestGetKeyForSeed() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  // The exchange's id field (getId names the protocol identifier).
  uint8_t getExchangeId() const { return id_; }
  uint8_t getPriv() const { return priv_; }
  const std::vector<uint8_t>& getSeed() const { return seed_; }

 private:
  void encodeFields();

  uint8_t id_ = 0;
  uint8_t priv_ = 0;
  std::vector<uint8_t> seed_;
};
