#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/QDPResponseTemplates.h"

// Answer to QDPID_GET_KEY_FOR_SEED, the seed-and-key access to an ECU: the key the logger
// computed for the seed of the request.
//
// Payload of status OK:
//   0      1  L, text length
//   1      L  text
//   1 + L  1  id of the seed-and-key exchange
//   2 + L  1  K, key length
//   3 + L  K  key
//
// An error response carries the common error payload (code, text length T, text) and may add
// one byte behind the text, the seed-and-key error type, read only when the payload is exactly
// T + 3 bytes long.
//
// Only status OK is decoded. An OK payload that does not hold the text, the id, the key length
// and every announced key byte is invalid; id and key are then left 0 and empty.
//
// The key is a secret: no text form shows it (nor the OK payload that carries it).
class QDPResponseGetKeyForSeed : public StringMessageResponse<QDPMessageBase::QDPID_GET_KEY_FOR_SEED, 1> {
 public:
  using Base = StringMessageResponse<QDPMessageBase::QDPID_GET_KEY_FOR_SEED, 1>;
  // The error type when an error response does not carry one.
  static constexpr uint8_t kNoSeedKeyErrorType = 255;

  QDPResponseGetKeyForSeed(uint8_t status, const uint8_t* data, size_t length);
  // Status OK with the payload above. A text over 255 bytes throws std::length_error; a null key
  // with a non-zero length throws std::invalid_argument.
  QDPResponseGetKeyForSeed(const std::string& text, uint8_t id, uint8_t keyLength, const uint8_t* key);
  QDPResponseGetKeyForSeed(const QDPResponseGetKeyForSeed& other);
  ~QDPResponseGetKeyForSeed() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  // The id field (getId is the message's own protocol identifier).
  uint8_t getKeyId() const { return id_; }
  // A copy of the key bytes.
  std::vector<uint8_t> getKey() const { return key_; }
  // The byte behind the error text of an error response of exactly T + 3 bytes (at least 3);
  // kNoSeedKeyErrorType for any other response.
  uint8_t getSeedKeyErrorType() const;

 private:
  uint8_t id_ = 0;
  std::vector<uint8_t> key_;
};

// Common response line (its payload hidden), then for status OK "[text, id=7, key=<hidden>] ".
std::ostream& operator<<(std::ostream& os, const QDPResponseGetKeyForSeed& response);
