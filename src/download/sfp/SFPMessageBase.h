#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>

#include "download/sfp/SFPCodes.h"

// One SFP message; every datagram carries exactly one. All messages are 16 bytes on the wire
// except chunk data (16 header bytes and the data); numbers are big-endian and unused bytes
// zero. A plain SFPMessageBase with op code 0xFF is the INVALID message that stands for a
// datagram that cannot be read.
class SFPMessageBase {
 public:
  static constexpr size_t kHeaderSize = 16;

  SFPMessageBase(int32_t opCode, uint16_t messageId) : opCode_(opCode), messageId_(messageId) {}
  virtual ~SFPMessageBase() = default;

  // Bytes on the wire.
  virtual uint64_t getSize() const { return kHeaderSize; }
  // Writes the message at the cursor and advances it past every byte written; the caller
  // supplies getSize() bytes. Returns the bytes written (nonzero: success). The plain base
  // writes its op code and message ID only.
  virtual uint64_t serialise(uint8_t** cursor) const;

  // Decodes one datagram into a new message; never null. A datagram shorter than 16 bytes is
  // INVALID with message ID 0; an unknown op code, or a kind other than CC that is not exactly
  // 16 bytes long, INVALID with the datagram's message ID.
  static std::unique_ptr<SFPMessageBase> parse(const uint8_t* bytes, size_t length);

  int32_t getOpCode() const { return opCode_; }
  uint16_t getMessageId() const { return messageId_; }

  // "SFPMessage| " + op code name + "| MessageId: " + ID + "|".
  void printMessageHeader(std::ostream& os) const;
  // The text form: the header, then the fields of the kind.
  virtual void print(std::ostream& os) const { printMessageHeader(os); }

 protected:
  // Big-endian field writers that advance the cursor.
  static void put8(uint8_t** cursor, uint8_t value);
  static void put16(uint8_t** cursor, uint16_t value);
  static void put32(uint8_t** cursor, uint32_t value);
  // Zeros from the cursor up to `size` bytes after start.
  static void zeroUpTo(uint8_t** cursor, const uint8_t* start, size_t size);

 private:
  int32_t opCode_;
  uint16_t messageId_;
};

std::ostream& operator<<(std::ostream& os, const SFPMessageBase& message);
