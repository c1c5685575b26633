#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>

#include "protocol/QDPResponseTemplates.h"

// Answer to QDPID_GET_CONFIG_VALUE: one configuration value with its type.
//
// Payload (status OK): configuration type (8, the template's value 1), configuration value (8,
// value 2). Decoding is the template's: under 8 bytes both stay 0, under 16 only the type is
// read, and either way the response is invalid.
class QDPResponseGetConfigValue
    : public Simple2MessageResponse<QDPMessageBase::QDPID_GET_CONFIG_VALUE, uint64_t, uint64_t> {
  using Base = Simple2MessageResponse<QDPMessageBase::QDPID_GET_CONFIG_VALUE, uint64_t, uint64_t>;

 public:
  QDPResponseGetConfigValue(uint8_t status, const uint8_t* data, size_t length);
  QDPResponseGetConfigValue(const QDPResponseGetConfigValue& other);
  ~QDPResponseGetConfigValue() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;
};

// Common response line, then for status OK "[config type=" type "] [config value=" value "] ".
std::ostream& operator<<(std::ostream& os, const QDPResponseGetConfigValue& response);
