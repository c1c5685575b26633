#include "tracefiles/TraceRecordBuffer.h"

#include <exception>

#include "messages/BigEndian.h"
#include "messages/MessageBase.h"
#include "tracefiles/TraceFileFormat.h"

bool TraceRecordBuffer::encode(const MessageBase& message, uint64_t fileTime) {
  bytes_.clear();
  const uint32_t length = message.getLength();
  if (length < TraceFileFormat::kRecordMinLengthWord || length > 0xFFFF) return false;
  bytes_.resize(length + TraceFileFormat::kRecordLengthSize);
  uint8_t* cursor = bytes_.data();
  bool written = false;
  try {
    written = message.writeToByteArray(cursor, bytes_.size(), false) == length && cursor == bytes_.data() + bytes_.size();
  } catch (const std::exception&) {
    // A message that cannot encode itself is one the file cannot carry; the writer reports it.
    written = false;
  }
  if (!written) {
    bytes_.clear();
    return false;
  }
  writeUInt64BE(bytes_.data() + TraceFileFormat::kRecordTimeStampOffset, message.getTimeStamp() - fileTime);
  return true;
}

uint16_t TraceRecordBuffer::firstPayloadWord() const {
  if (bytes_.size() < TraceFileFormat::kRecordHeaderSize + 2) return 0;
  return readUInt16BE(bytes_.data() + TraceFileFormat::kRecordHeaderSize);
}
