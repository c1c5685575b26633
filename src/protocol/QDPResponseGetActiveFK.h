#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/QDPMessageResponse.h"

// Answer to QDPID_GET_ACTIVE_FK: the function keys that are active on a logger.
//
// Payload (status OK):
//   0  1  N, number of entries
//   1     N entries: number (1), L (2), name (L)
//
// Only an OK response is decoded. A payload under 2 bytes (so also a lone count of 0), or one
// holding fewer complete entries than N, is invalid; the complete entries stay in the list. The
// received payload is written back unchanged.
class QDPResponseGetActiveFK : public QDPMessageResponse {
 public:
  struct functionKey_t {
    uint8_t number = 0;  // printed after the letter F
    std::string name;
    bool operator==(const functionKey_t& other) const = default;
  };

  QDPResponseGetActiveFK(uint8_t status, const uint8_t* data, size_t length);
  QDPResponseGetActiveFK(const QDPResponseGetActiveFK& other);
  ~QDPResponseGetActiveFK() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  // Appends the encoding of the list to the stored payload (it does not clear it first). More
  // than 255 keys, a name over 65535 bytes or a payload over the record's limit throws
  // std::length_error and changes nothing.
  void encodePayload();

  std::vector<functionKey_t>& getFunctionKeys() { return functionKeys_; }
  const std::vector<functionKey_t>& getFunctionKeys() const { return functionKeys_; }

 private:
  std::vector<functionKey_t> functionKeys_;
};

// Common response line, then for status OK "[]" for an empty list, else per key "[F" number ","
// name "] ".
std::ostream& operator<<(std::ostream& os, const QDPResponseGetActiveFK& response);
