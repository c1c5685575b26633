#include "tracefiles/TraceRecordBuffer.h"

#include <exception>

#include "messages/core/BigEndian.h"
#include "messages/containers/ContainerMessage.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "tracefiles/TraceFileFormat.h"

namespace {

// Offsets of the start and the stop time in a lost-messages record.
constexpr size_t kTraceRecordBufferLostStart = 16;
constexpr size_t kTraceRecordBufferLostStop = 24;

void traceRecordBufferSubtractAt(uint8_t* record, size_t offset, uint64_t amount) {
  writeUInt64BE(record + offset, readUInt64BE(record + offset) - amount);
}

}  // namespace

bool TraceRecordBuffer::encode(const MessageBase& message, uint64_t fileTime) {
  // Readers add the file time to the records packed in a container, as to every record: they
  // go in relative like the container itself. A container whose records cannot be split goes
  // in as it is.
  if (message.getMessageId() == MSGID_CONTAINER) {
    if (const auto* container = dynamic_cast<const ContainerMessage*>(&message)) {
      try {
        ContainerMessage relative(*container);
        const bool edited = relative.editPackedRecords([fileTime](uint8_t* record, size_t size) {
          if (size >= TraceFileFormat::kRecordHeaderSize) {
            traceRecordBufferSubtractAt(record, TraceFileFormat::kRecordTimeStampOffset, fileTime);
          }
        });
        if (edited) return encodeRecord(relative, fileTime);
      } catch (const std::exception&) {
        // Falls back to the container as the message holds it.
      }
    }
  }
  if (!encodeRecord(message, fileTime)) return false;
  // The same for the start and the stop time of a lost-messages record.
  if (message.getMessageId() == MSGID_LOST_EXT && size_ >= kTraceRecordBufferLostStop + 8) {
    traceRecordBufferSubtractAt(bytes_.data(), kTraceRecordBufferLostStart, fileTime);
    traceRecordBufferSubtractAt(bytes_.data(), kTraceRecordBufferLostStop, fileTime);
  }
  return true;
}

bool TraceRecordBuffer::encodeRecord(const MessageBase& message, uint64_t fileTime) {
  size_ = 0;
  const uint32_t length = message.getLength();
  if (length < TraceFileFormat::kRecordMinLengthWord || length > 0xFFFF) return false;
  const size_t size = length + TraceFileFormat::kRecordLengthSize;
  if (bytes_.size() < size) bytes_.resize(size);
  uint8_t* cursor = bytes_.data();
  bool written = false;
  try {
    // The bytes written count, not the returned number: a record that is its header alone
    // returns the header's size, not its length word.
    written = message.writeToByteArray(cursor, size, false) != 0 && cursor == bytes_.data() + size;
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
