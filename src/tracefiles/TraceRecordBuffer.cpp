#include "tracefiles/TraceRecordBuffer.h"

#include <exception>

#include "messages/BigEndian.h"
#include "messages/MessageBase.h"
#include "tracefiles/TraceFileFormat.h"

bool TraceRecordBuffer::encode(const MessageBase& message, uint64_t fileTime) {
  size_ = 0;
  const uint32_t length = message.getLength();
  if (length < TraceFileFormat::kRecordMinLengthWord || length > 0xFFFF) return false;
  const size_t size = length + TraceFileFormat::kRecordLengthSize;
  if (bytes_.size() < size) bytes_.resize(size);
  uint8_t* cursor = bytes_.data();
  bool written = false;
  try {
    written = message.writeToByteArray(cursor, size, false) == length && cursor == bytes_.data() + size;
  } catch (const std::exception&) {
    // A message that cannot encode itself is one the file cannot carry; the writer reports it.
    written = false;
  }
  if (!written) return false;
  writeUInt64BE(bytes_.data() + TraceFileFormat::kRecordTimeStampOffset, message.getTimeStamp() - fileTime);
  size_ = size;
  return true;
}

uint16_t TraceRecordBuffer::firstPayloadWord() const {
  if (size_ < TraceFileFormat::kRecordHeaderSize + 2) return 0;
  return readUInt16BE(bytes_.data() + TraceFileFormat::kRecordHeaderSize);
}
