#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/core/MessageBase.h"

// The envelope of every message on the logger's message bus (record ID 0xFFFE): the names of
// the sending and the receiving participant and the carried message as a record of its own.
// Payload after the 14-byte header:
//    0          1  S, length of the source name
//    1          S  source name
//    1 + S      1  D, length of the destination name
//    2 + S      D  destination name
//    2 + S + D  n  the inner record from its length word (no sync word); only with a message
//    then       2  two zero bytes; only with a message
// The length word counts the two bytes after the inner record, so the writer writes them as
// zeros: the record's length word never claims bytes that are not there. The reader does not
// look at them.
class RouterMessage : public MessageBase {
 public:
  // A name's length byte: longer names are refused, never cut (a cut name addresses another
  // participant).
  static constexpr size_t kMaxNameLength = 255;

  // Decodes the inner record (of innerSize bytes; none when null or 0) through createMessage.
  // An inner record that yields no message leaves the router without one and logs a warning
  // with its bytes. A name longer than 255 bytes throws std::length_error.
  RouterMessage(const std::string& source, const std::string& destination, const uint8_t* innerRecord,
                size_t innerSize, uint64_t timeStamp);
  // Takes over the inner message (may be null); the form the bus link sends. A name longer
  // than 255 bytes throws std::length_error.
  RouterMessage(const std::string& source, const std::string& destination, std::unique_ptr<MessageBase> innerMessage,
                uint64_t timeStamp);
  // Copies the names and gives the copy a clone of the inner message.
  RouterMessage(const RouterMessage& other);
  RouterMessage& operator=(const RouterMessage&) = delete;

  // Parse factory of ID 0xFFFE. Names or an inner record that run past the record's extent (its
  // length word's, which must lie within size) are refused with code 3 "RouterMessage too
  // short"; a record ending right after the destination name carries no message. The inner
  // record goes through createMessage with exactly its own bytes.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  const std::string& getSource() const { return source_; }
  const std::string& getDestination() const { return destination_; }
  // Null when the router carries no message.
  const MessageBase* getInnerMessage() const { return innerMessage_.get(); }
  // Hands the inner message over to the caller; the router then carries none.
  std::unique_ptr<MessageBase> releaseInnerMessage() { return std::move(innerMessage_); }

  std::unique_ptr<MessageBase> clone() const override;
  // Writes the whole record, the two bytes after the inner record included. Writes nothing and
  // returns 0 when the capacity cannot hold the record or the inner message cannot be written.
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  // 12 + (1 + source length) + (1 + destination length), plus 4 + the inner message's
  // getLength with one.
  uint32_t getLength() const override;
  // Always false: router messages are envelopes, never compared.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;

  // Logs (warning) that the inner bytes gave no message, with the bytes in hexadecimal.
  static void reportInnerMessageError(const uint8_t* innerRecord, size_t innerSize);

 private:
  static void checkNameLength(const std::string& name);

  std::string source_;
  std::string destination_;
  std::unique_ptr<MessageBase> innerMessage_;
};

// Header text, "  ROUTER      | Source = ", the source, ", Destination = ", the destination,
// then ", Message: " and the inner message's own line, or ", no Message".
std::ostream& operator<<(std::ostream& os, const RouterMessage& message);

// The held message's line through its print; nothing for an empty pointer.
std::ostream& printMessagePointer(std::ostream& os, const std::unique_ptr<MessageBase>& message);
