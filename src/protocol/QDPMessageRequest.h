#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "protocol/QDPMessageBase.h"

// A request of the logger protocol (message ID 0xF000), and the plain request of every
// identifier without a class of its own.
//
// Record, offsets from the length word (the sync word 55 AA, when written, comes first):
//    0  2  length: 13 + payload length
//    2  2  message ID 0xF000
//    4  2  header word
//    6  8  time stamp (microseconds since 1970, UTC)
//   14  1  protocol identifier (low 8 bits)
//   15  p  payload
class QDPMessageRequest : public QDPMessageBase {
 public:
  explicit QDPMessageRequest(qdpMsgID_t id);
  // Keeps a copy of [data, data + length) as payload (none for null data); never fails.
  QDPMessageRequest(qdpMsgID_t id, const uint8_t* data, size_t length);
  QDPMessageRequest(const QDPMessageRequest& other);
  ~QDPMessageRequest() override;

  // The parse factory of message ID 0xF000: record points at the length word, length is the
  // number of bytes given. Builds the class of the identifier at byte 14 (hand-written class,
  // else template instance, else the plain request) from the payload behind it, with header
  // word and time stamp of the record. Null for fewer than 15 bytes. A class whose decoder
  // fails with an exception other than an allocation failure becomes the plain request with the
  // valid flag cleared.
  static std::unique_ptr<MessageBase> create(const uint8_t* data, size_t length);

  std::unique_ptr<MessageBase> clone() const override;
  // Header, identifier byte, stored payload. 0 and nothing written when the capacity is short
  // or the payload is too long for the length word. Final: the record is always the stored
  // payload, which is what lets serialize write in place.
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const final;
  // MessageBase::serialize's contract (the record replaces bytes, or goes behind them with
  // append; 0 with bytes unchanged for a record too long for its length word), written straight
  // into bytes: a caller that keeps its vector pays no allocation once it is large enough.
  uint32_t serialize(std::vector<uint8_t>& bytes, bool withSync, bool append) const;
  // 12 + 1 + payload length, whatever fields a derived class decoded.
  uint32_t getLength() const override;
  // Protocol messages never compare equal, not even to themselves.
  bool equals(const MessageBase& other) const override;
  // The request line; classes with decoded fields add them behind it.
  std::ostream& print(std::ostream& os) const override;
  // The request line alone (raw payload bytes, no decoded fields).
  std::string toString() const override;

 protected:
  // An empty payload with room for capacity bytes: constructors from values that know their
  // encoded size start here.
  QDPMessageRequest(qdpMsgID_t id, PayloadCapacity capacity);

  // Constructors from values call this once their payload is complete: a payload longer than
  // the record's length word can state throws std::length_error.
  void checkEncodedPayloadSize() const;
};

// The request line: message header, "  QDPRequest  | [", identifier name, "] [", payload length,
// "] " and the payload bytes in two-digit lower-case hex separated by blanks (a payload that
// carries a secret is written "<hidden>"). The stream's flags and fill are as before afterwards.
std::ostream& operator<<(std::ostream& os, const QDPMessageRequest& request);

// A derived request's own text form when written by its static type: the class's print
// (request line and decoded fields). Without it, every derived request would pick the
// request-line operator of its base. Classes with an operator of their own take precedence.
template <typename R>
  requires(std::derived_from<R, QDPMessageRequest> && !std::same_as<R, QDPMessageRequest>)
std::ostream& operator<<(std::ostream& os, const R& request) {
  return request.print(os);
}

// The text at index, or "<unknown: " index ">" past the end of the list.
std::ostream& writeNameAt(std::ostream& os, std::span<const char* const> names, size_t index);
