#include "tracefiles/QDTraceFile.h"

#include "device/ChannelTypeCodes.h"
#include "messages/EofMessage.h"
#include "messages/FileTimeMessage.h"
#include "messages/MessageIds.h"
#include "tracefiles/TraceFileFormat.h"

namespace {

FormatInfo qdTraceFileMakeDescription() {
  FormatInfo info;
  info.setId("QDBIN");
  info.setExtension(".qdt");
  info.setBinary(true);
  info.setMultipleChannelSupport(true);
  info.setDescriptionNames({{"de", "Ostrelin Trace File"}, {"en", "Ostrelin Trace File"}});
  info.setSupportedChannels({CH_MOST150_CTRL, CH_MOST150_MEP, CH_MOST150_MDP, CH_MOST25_CTRL, CH_MOST25_MDP, CH_CAN,
                             CH_SERIAL, CH_ETHERNET, CH_MII, CH_FLEXRAY, CH_LIN, CH_ANALOG_IN, CH_DIGITAL_IN});
  return info;
}

}  // namespace

const FormatInfo& QDTraceFile::formatDescription() {
  static const FormatInfo description = qdTraceFileMakeDescription();
  return description;
}

QDTraceFile::QDTraceFile() { formatInfo_ = formatDescription(); }

QDTraceFile::~QDTraceFile() {
  if (isOpen()) QDTraceFile::close();
}

void QDTraceFile::write(const MessageBase& message) {
  const uint16_t id = message.getMessageId();
  if (id == MSGID_FILETIME || id == MSGID_ENDOFFILE || !isOpen()) return;
  const uint64_t t = message.getTimeStamp();
  if (!hasWrittenData_) {
    // A message that cannot be written must not start the file.
    if (!record_.encode(message, TraceFileFormat::fileTimeFor(t))) {
      notifyInvalidMessage(message);
      return;
    }
    const TraceFileFormat::VersionBytes version = TraceFileFormat::versionBytes(TraceFileFormat::kQdtWriteVersion);
    writeBytes(TraceFileFormat::kQdtMagic.data(), TraceFileFormat::kQdtMagic.size());
    writeBytes(version.data(), version.size());
    fileTime_ = TraceFileFormat::fileTimeFor(t);
    writeRecord(FileTimeMessage(fileTime_, fileTime_));  // stored relative: 0
    firstTimeStamp_ = t;
    hasWrittenData_ = true;
  }
  if (!record_.encode(message, fileTime_)) {
    notifyInvalidMessage(message);
    return;
  }
  writeBytes(record_.data(), record_.size());
  lastTimeStamp_ = t;
  if (id == MSGID_MARKER) notifyMarker(record_.firstPayloadWord());
}

void QDTraceFile::writeRecord(const MessageBase& message) {
  if (record_.encode(message, fileTime_)) writeBytes(record_.data(), record_.size());
}

bool QDTraceFile::close() {
  if (isOpen() && hasWrittenData_) writeRecord(EofMessage(0, lastTimeStamp_));
  return TraceFileBase::close();
}
