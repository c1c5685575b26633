#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "protocol/QDPMessageBase.h"

// A response of the logger protocol (message ID 0xF001): the identifier of the request it
// answers, a status byte and a payload. The base of every response class, and the plain
// response of every identifier without a class of its own.
//
// Record, offsets from the length word (the sync word 55 AA, when written, comes first):
//    0  2  length: 15 + payload length
//    2  2  message ID 0xF001
//    4  2  header word
//    6  8  time stamp (microseconds since 1970, UTC)
//   14  1  own identifier 0xFF (QDPID_STATUS)
//   15  1  request identifier (low 8 bits)
//   16  1  status (QDPStatus)
//   17  n  payload
//
// Two payloads are the same for every request:
//   progress (QDPSTATUS_PROGRESS): percent (1), text length t (1), text (t), optional 16-bit value
//   error    (QDPSTATUS_ERROR):    error code (1), text length t (1), text (t), further bytes
// Either may end early or be empty; the readers below take what is there.
class QDPMessageResponse : public QDPMessageBase {
 public:
  // Keeps a copy of [data, data + length) as payload (none for null data); never fails.
  QDPMessageResponse(qdpMsgID_t requestId, uint8_t status, const uint8_t* data, size_t length);
  QDPMessageResponse(const QDPMessageResponse& other);
  ~QDPMessageResponse() override;

  // The parse factory of message ID 0xF001: record points at the length word, length is the
  // number of bytes given. Builds the class of the request identifier at byte 15 (hand-written
  // class, else template instance, else the plain response) from the status at byte 16 and the
  // payload behind it, with header word and time stamp of the record; byte 14 is not read. Null
  // for fewer than 17 bytes. A class whose decoder fails with an exception other than an
  // allocation failure becomes the plain response with the valid flag cleared.
  static std::unique_ptr<MessageBase> create(const uint8_t* data, size_t length);

  std::unique_ptr<MessageBase> clone() const override;
  // Header, 0xFF, request identifier, status, stored payload. 0 and nothing written when the
  // capacity is short or the payload is too long for the length word.
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  // 12 + 3 + payload length.
  uint32_t getLength() const override;
  // Protocol messages never compare equal, not even to themselves.
  bool equals(const MessageBase& other) const override;
  // The common response line (operator<<).
  std::ostream& print(std::ostream& os) const override;

  qdpMsgID_t getRequestId() const { return requestId_; }
  uint8_t getStatus() const { return status_; }
  // The payload byte at index; 0 past the end.
  uint8_t getPayloadByte(size_t index) const { return index < getPayloadSize() ? *getPayload(index) : 0; }

  // The first payload byte of an error response; 0 for any other status or an empty payload.
  uint8_t getErrorCode() const;
  // The error text of an error response (cut to the bytes present); empty otherwise.
  std::string getErrorText() const;
  // The progress report of a progress response, as far as its payload reaches.
  std::optional<uint8_t> getProgressPercent() const;
  std::string getProgressText() const;
  std::optional<uint16_t> getProgressValue() const;

  // Replace status and payload with an error or progress report as a logger sends it. A text or
  // block over 255 bytes throws std::length_error and changes nothing.
  void setError(uint8_t code, const std::string& text);
  void setError(int32_t code, const uint8_t* block, size_t length);
  void setProgress(uint8_t percent, const std::string& text);
  void setProgress(uint8_t percent, const std::string& text, uint16_t value);
  void setProgress(uint8_t percent, const uint8_t* block, size_t length);

 protected:
  // For classes that replace their payload with one built from values.
  void setStatus(uint8_t status) { status_ = status; }

 private:
  qdpMsgID_t requestId_;
  uint8_t status_;
};

// The common response line: message header, "  QDPResponse | [", own identifier, ", ", request
// identifier, ", ", status, "] " and the status part (payload bytes in hex for OK and not
// available; percent, text and further bytes for progress; error name, text and further bytes
// for errors; a text that runs past the payload is written empty). Payloads that carry a secret
// are written "<hidden>", and so are the text and tail of their progress and error reports. The
// stream's flags and fill are as before afterwards.
std::ostream& operator<<(std::ostream& os, const QDPMessageResponse& response);

// A derived response's own text form when written by its static type (its print), as for
// requests.
template <typename R>
  requires(std::derived_from<R, QDPMessageResponse> && !std::same_as<R, QDPMessageResponse>)
std::ostream& operator<<(std::ostream& os, const R& response) {
  return response.print(os);
}
