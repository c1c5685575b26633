#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/QDPResponseTemplates.h"

// Answer to QDPID_GET_ERRORLIST: entries of the logger's error list under a 16-bit index.
//
// Payload (status OK):
//   0  2  index (the template's value)
//   2  2  N, number of entries
//   4     N entries: errorNumber (4), active (1, any nonzero byte is true), infoByte (1),
//         firstTime (8), lastTime (8), L (1), text (L); times in microseconds since 1970 UTC
//
// Only an OK response is decoded. A payload under 4 bytes is invalid (the index is kept when
// it is there); so is one that ends before its N-th entry is complete, which keeps the
// complete entries. The received payload is written back unchanged.
class QDPResponseGetErrorList : public Simple1MessageResponse<QDPMessageBase::QDPID_GET_ERRORLIST, uint16_t> {
  using Base = Simple1MessageResponse<QDPMessageBase::QDPID_GET_ERRORLIST, uint16_t>;

 public:
  struct errorItem_t {
    uint32_t errorNumber = 0;
    bool active = false;
    uint8_t infoByte = 0;    // carried and written back, not shown
    uint64_t firstTime = 0;  // microseconds since 1970 UTC
    uint64_t lastTime = 0;
    std::string text;        // at most 255 bytes
    bool operator==(const errorItem_t& other) const = default;
  };

  QDPResponseGetErrorList(uint8_t status, const uint8_t* data, size_t length);
  QDPResponseGetErrorList(const QDPResponseGetErrorList& other);
  ~QDPResponseGetErrorList() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  // Replaces the stored payload with the encoding of the index and the list (active as 0 or
  // 1). More than 65535 entries, a text over 255 bytes or a payload over the record's limit
  // throws std::length_error and changes nothing.
  void encodePayload();

  std::vector<errorItem_t>& getErrors() { return errors_; }
  const std::vector<errorItem_t>& getErrors() const { return errors_; }

 private:
  std::vector<errorItem_t> errors_;
};

// Common response line, then for status OK "[index=" index "] " and per entry "[" errorNumber
// "," "active" or "not active" ",first=" time ",last=" time "," text "] ", the times as whole
// UTC seconds "YYYY-MM-DD hh:mm:ss".
std::ostream& operator<<(std::ostream& os, const QDPResponseGetErrorList& response);
