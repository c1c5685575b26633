/*
 * Builds the client's control requests, writes them and prints them. The factories with a
 * parameter go through withValue, which encodes it as four big-endian bytes; the constructor then
 * decodes those same bytes into value_, so built and received messages follow one path.
 * createVersion passes no data and leaves the parameter bytes zero.
 */
#include "download/sfp/SFPControlMessage.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/HiddenSettings.h"
#include "common/StreamWriters.h"
#include "download/sfp/MessageIDManager.h"
#include "messages/core/BigEndian.h"

SFPControlMessage::SFPControlMessage(int32_t subOpCode, const uint8_t* data, size_t length)
    : SFPControlMessage(MessageIDManager::getInstance().getNextId(), subOpCode, data, length) {}

SFPControlMessage::SFPControlMessage(uint16_t messageId, int32_t subOpCode, const uint8_t* data, size_t length)
    : SFPMessageBase(static_cast<int32_t>(SFPOpCode::CM), messageId), subOpCode_(subOpCode) {
  // Null data leaves the zeros of the member initialisers, whatever length says.
  if (data == nullptr) return;
  if (length != 0) std::memcpy(data_.data(), data, std::min(length, kDataSize));
  // Exactly four bytes count as a number: 00 00 01 F4 gives 500, while the same bytes with a fifth
  // one leave value_ at 0.
  if (length == 4) value_ = readUInt32BE(data_.data());
}

SFPControlMessage SFPControlMessage::withValue(SFPSubOpCode subOpCode, uint32_t value) {
  uint8_t bytes[4];
  writeUInt32BE(bytes, value);
  return SFPControlMessage(static_cast<int32_t>(subOpCode), bytes, sizeof bytes);
}

uint32_t SFPControlMessage::magicWord() { return getSFPAbortGuardWord(kDefaultMagicWord); }

SFPControlMessage SFPControlMessage::createAbort() { return withValue(SFPSubOpCode::ABORT, magicWord()); }

// The 16-bit ID is widened, so 0x1234 travels as 00 00 12 34.
SFPControlMessage SFPControlMessage::createAbortRequest(uint16_t rcMessageId) {
  return withValue(SFPSubOpCode::ABORT, rcMessageId);
}

SFPControlMessage SFPControlMessage::createGetFileToCopy(uint32_t value) {
  return withValue(SFPSubOpCode::GET_FILE_TO_COPY, value);
}

SFPControlMessage SFPControlMessage::createSetPacketDelay(uint32_t value) {
  return withValue(SFPSubOpCode::SET_PACKET_DELAY, value);
}

SFPControlMessage SFPControlMessage::createSetTimeout(uint32_t value) {
  return withValue(SFPSubOpCode::SET_TIMEOUT, value);
}

SFPControlMessage SFPControlMessage::createVersion() {
  return SFPControlMessage(static_cast<int32_t>(SFPSubOpCode::VERSION), nullptr, 0);
}

uint64_t SFPControlMessage::serialise(uint8_t** cursor) const {
  const uint8_t* start = *cursor;
  SFPMessageBase::serialise(cursor);
  // The sub op code takes 16 bits on the wire, though it is held in 32.
  put16(cursor, static_cast<uint16_t>(subOpCode_));
  std::memcpy(*cursor, data_.data(), kDataSize);
  *cursor += kDataSize;
  zeroUpTo(cursor, start, kHeaderSize);
  return getSize();
}

void SFPControlMessage::print(std::ostream& os) const {
  printMessageHeader(os);
  os << " subOpCode: ";
  printSubOpCode(os, subOpCode_);
  os << " | data: ";
  printBytes(os, data_);
  // Shown as signed: 0xFFFFFFFF prints as -1.
  os << " - value = " << std::to_string(static_cast<int32_t>(value_));
}
