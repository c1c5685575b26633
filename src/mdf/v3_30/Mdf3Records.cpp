/*
 * Packs small records into little-endian bytes and, for the CAN record, unpacks them again. Each
 * writer fills a local byte buffer and sends it in a single call, so struct padding does not reach
 * the file. The offsets in encode and read mirror each other and must change together.
 */
#include "mdf/v3_30/Mdf3Records.h"

#include <cstring>

#include "mdf/v3_30/Mdf3Bytes.h"

namespace mdf_v3_30 {

void CANMsgRecord_t::set(uint16_t can, uint32_t id, uint32_t dataLength, const uint8_t* data, uint32_t msgTime) {
  this->can = can;
  this->id = id;
  // Clamped before the copy because dlc is also the copy length: a dataLength of 12 gives dlc 8,
  // while 3 copies three bytes and leaves five zero. With null data, dlc still keeps the clamped
  // length.
  dlc = static_cast<uint8_t>(dataLength > sizeof msg ? sizeof msg : dataLength);
  std::memset(msg, 0, sizeof msg);
  if (data != nullptr) std::memcpy(msg, data, dlc);
  this->msgTime = msgTime;
}

void CANMsgRecord_t::encode(uint8_t* out) const {
  out[0] = recordId;
  out[1] = type;
  bytes::putU16(out + 2, can);
  bytes::putU32(out + 4, id);
  out[8] = dir;
  out[9] = rtr;
  out[10] = dlc;
  std::memcpy(out + 11, msg, sizeof msg);
  bytes::putU32(out + 19, msgTime);
}

void CANMsgRecord_t::read(std::istream& in) {
  uint8_t b[kSize];
  // The whole record arrives in a local buffer before a field is assigned, so a short read cannot
  // leave it half filled.
  if (!bytes::readExact(in, b, sizeof b)) return;
  recordId = b[0];
  type = b[1];
  can = bytes::getU16(b + 2);
  id = bytes::getU32(b + 4);
  dir = b[8];
  rtr = b[9];
  dlc = b[10];
  std::memcpy(msg, b + 11, sizeof msg);
  msgTime = bytes::getU32(b + 19);
}

std::ostream& operator<<(std::ostream& os, const CANMsgRecord_t& record) {
  uint8_t b[CANMsgRecord_t::kSize];
  record.encode(b);
  bytes::writeBytes(os, b, sizeof b);
  return os;
}

std::ostream& operator<<(std::ostream& os, const RecordIdValue64_t& record) {
  uint8_t b[RecordIdValue64_t::kSize];
  b[0] = record.recordId;
  bytes::putU64(b + 1, record.value);
  bytes::writeBytes(os, b, sizeof b);
  return os;
}

std::ostream& operator<<(std::ostream& os, const RecordIdValue32_t& record) {
  uint8_t b[RecordIdValue32_t::kSize];
  b[0] = record.recordId;
  bytes::putU32(b + 1, record.value);
  bytes::writeBytes(os, b, sizeof b);
  return os;
}

std::ostream& operator<<(std::ostream& os, const SizedValue_t& record) {
  uint8_t b[8];
  bytes::putU64(b, record.value);
  // Low-order bytes come first in b, so a prefix is the truncated value: 0x1234 with width 1
  // writes just 0x34.
  bytes::writeBytes(os, b, record.width < sizeof b ? record.width : sizeof b);
  return os;
}

uint32_t setReadPosition(std::istream& in, uint32_t offset) {
  in.seekg(static_cast<std::streamoff>(offset), std::ios_base::beg);
  return offset;
}

}  // namespace mdf_v3_30
