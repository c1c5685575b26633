/*
 * Encodes messages into the shared buffer record_ and writes its bytes out; write serves the
 * caller's messages and starts the file, while writeRecord serves the writer's own records.
 */
#include "tracefiles/QdtRecordWriter.h"

#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"
#include "tracefiles/TraceFileFormat.h"

void QdtRecordWriter::write(const MessageBase& message) {
  const uint16_t id = message.getMessageId();
  if (id == MSGID_FILETIME || id == MSGID_ENDOFFILE || !isOpen()) return;
  const uint64_t t = message.getTimeStamp();
  if (!hasWrittenData_) {
    // A message that cannot be written must not start the file.
    if (!record_.encode(message, TraceFileFormat::fileTimeFor(t))) {
      notifyInvalidMessage(message);
      return;
    }
    firstTimeStamp_ = t;
    fileTime_ = TraceFileFormat::fileTimeFor(t);
    writeFileHeader(t);
    hasWrittenData_ = true;
  }
  // The hook runs before encoding, so it also sees a later message that is then rejected, but not
  // a rejected first one.
  onRecord(message);
  // The first message is encoded again because writing the header may have reused record_ since
  // the trial.
  if (!record_.encode(message, fileTime_)) {
    notifyInvalidMessage(message);
    return;
  }
  writeBytes(record_.data(), record_.size());
  lastTimeStamp_ = t;
  if (id == MSGID_MARKER) notifyMarker(record_.firstPayloadWord());
}

// Needs fileTime_ set; leaves firstTimeStamp_ and lastTimeStamp_ alone, so they reflect only
// messages passed to write.
void QdtRecordWriter::writeRecord(const MessageBase& message) {
  onRecord(message);
  if (record_.encode(message, fileTime_)) {
    writeBytes(record_.data(), record_.size());
  } else {
    notifyInvalidMessage(message);
  }
}

void QdtRecordWriter::writeEndOfLeadingRecords(uint64_t timeStamp) {
  writeRecord(SystemMessage(SYSMSG_SEPARATOR, std::string(TraceFileFormat::kEndOfHeaderText), timeStamp));
}

// Binary and multiple-channel support are fixed here; callers supply the rest.
FormatInfo QdtRecordWriter::describeFormat(const std::string& id, const std::string& extension,
                                           const std::map<std::string, std::string>& names,
                                           const std::vector<int32_t>& channels) {
  FormatInfo info;
  info.setId(id);
  info.setExtension(extension);
  info.setBinary(true);
  info.setMultipleChannelSupport(true);
  info.setDescriptionNames(names);
  info.setSupportedChannels(channels);
  return info;
}
