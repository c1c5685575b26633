/*
 * Turns received bytes into typed SFP messages and writes the start shared by outgoing ones.
 * Reading takes the opcode from byte 0 and the big-endian message ID from bytes 1 and 2, then
 * picks the class whose fields begin at byte 3. Writing moves one cursor through the caller's
 * buffer, so fields must be put in wire order.
 */
#include "download/sfp/SFPMessageBase.h"

#include <cstring>
#include <string>

#include "download/sfp/SFPCompletionChunksMessage.h"
#include "download/sfp/SFPControlMessage.h"
#include "download/sfp/SFPFileAnouncementMessage.h"
#include "download/sfp/SFPRequestChunksMessage.h"
#include "download/sfp/SFPStatusMessage.h"
#include "messages/core/BigEndian.h"

// Returns the bytes written here, one for the opcode and two for the ID; the buffer must have room
// for them.
uint64_t SFPMessageBase::serialise(uint8_t** cursor) const {
  put8(cursor, static_cast<uint8_t>(opCode_));
  put16(cursor, messageId_);
  return 3;
}

// The result is never null: input that fits no kind gives a base message with the INVALID opcode,
// keeping the received ID unless the input was too short.
std::unique_ptr<SFPMessageBase> SFPMessageBase::parse(const uint8_t* bytes, size_t length) {
  const int32_t invalid = static_cast<int32_t>(SFPOpCode::INVALID);
  // Must precede every read: the fixed fields reach byte 14 (the last of RC), and CC's length -
  // kHeaderSize would wrap on shorter input.
  if (!bytes || length < kHeaderSize) return std::make_unique<SFPMessageBase>(invalid, 0);
  const uint16_t id = readUInt16BE(bytes + 1);
  // Every kind but CC is exactly one header long: a longer one is not of that kind, and taking
  // it would drop bytes without a word.
  const auto kind = static_cast<SFPOpCode>(bytes[0]);
  if (kind != SFPOpCode::CC && length != kHeaderSize) return std::make_unique<SFPMessageBase>(invalid, id);
  switch (kind) {
    case SFPOpCode::FA:
      return std::make_unique<SFPFileAnouncementMessage>(id, readUInt16BE(bytes + 3),
                                                         static_cast<int32_t>(readUInt32BE(bytes + 5)), bytes[9],
                                                         readUInt32BE(bytes + 10));
    case SFPOpCode::RC:
      return std::make_unique<SFPRequestChunksMessage>(id, readUInt32BE(bytes + 3), readUInt32BE(bytes + 7),
                                                       readUInt32BE(bytes + 11));
    // The data length is whatever follows the header, so it is 0 for a bare header.
    case SFPOpCode::CC:
      return std::make_unique<SFPCompletionChunksMessage>(id, readUInt16BE(bytes + 3), readUInt32BE(bytes + 5),
                                                          readUInt32BE(bytes + 9), bytes[13], bytes + kHeaderSize,
                                                          length - kHeaderSize);
    case SFPOpCode::SM:
      return std::make_unique<SFPStatusMessage>(id, readUInt16BE(bytes + 3),
                                                static_cast<SFPStatusCode>(readUInt16BE(bytes + 5)));
    case SFPOpCode::CM:
      return std::make_unique<SFPControlMessage>(id, static_cast<int32_t>(readUInt16BE(bytes + 3)), bytes + 5,
                                                 SFPControlMessage::kDataSize);
    default:
      return std::make_unique<SFPMessageBase>(invalid, id);
  }
}

void SFPMessageBase::printMessageHeader(std::ostream& os) const {
  os << "SFPMessage| ";
  printOpCode(os, opCode_);
  // std::to_string keeps the ID decimal even on a stream set to hex.
  os << "| MessageId: " << std::to_string(messageId_) << '|';
}

void SFPMessageBase::put8(uint8_t** cursor, uint8_t value) { *(*cursor)++ = value; }

void SFPMessageBase::put16(uint8_t** cursor, uint16_t value) {
  writeUInt16BE(*cursor, value);
  *cursor += 2;
}

void SFPMessageBase::put32(uint8_t** cursor, uint32_t value) {
  writeUInt32BE(*cursor, value);
  *cursor += 4;
}

// With size 15 and 3 bytes written, 12 zeros follow and the cursor ends at start + 15.
void SFPMessageBase::zeroUpTo(uint8_t** cursor, const uint8_t* start, size_t size) {
  const size_t written = static_cast<size_t>(*cursor - start);
  if (written >= size) return;
  std::memset(*cursor, 0, size - written);
  *cursor += size - written;
}

std::ostream& operator<<(std::ostream& os, const SFPMessageBase& message) {
  message.print(os);
  return os;
}
