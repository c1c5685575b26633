/*
 * Supplies the format description, the leading bytes and records, and the end record of a trace
 * file, leaving the rest to the base classes.
 */
#include "tracefiles/QDTraceFile.h"

#include "device/base/ChannelTypeCodes.h"
#include "messages/system/EofMessage.h"
#include "messages/system/FileTimeMessage.h"
#include "messages/core/MessageIds.h"
#include "tracefiles/TraceFileFormat.h"

const FormatInfo& QDTraceFile::formatDescription() {
  static const FormatInfo description = describeFormat(
      "QDBIN", ".qdt", {{"de", "Ostrelin Trace File"}, {"en", "Ostrelin Trace File"}},
      {CH_MOST150_CTRL, CH_MOST150_MEP, CH_MOST150_MDP, CH_MOST25_CTRL, CH_MOST25_MDP, CH_CAN, CH_SERIAL, CH_ETHERNET,
       CH_MII, CH_FLEXRAY, CH_LIN, CH_ANALOG_IN, CH_DIGITAL_IN});
  return description;
}

QDTraceFile::QDTraceFile() { formatInfo_ = formatDescription(); }

QDTraceFile::~QDTraceFile() {
  // Must happen here: once this destructor has ended, a base destructor's virtual call no longer
  // reaches this override, and the end record would be missing.
  if (isOpen()) QDTraceFile::close();
}

// Uses fileTime_ instead of the argument, so fileTime_ must be set before the call.
void QDTraceFile::writeFileHeader(uint64_t /*firstTime*/) {
  const TraceFileFormat::VersionBytes version = TraceFileFormat::versionBytes(TraceFileFormat::kQdtWriteVersion);
  writeBytes(TraceFileFormat::kQdtMagic.data(), TraceFileFormat::kQdtMagic.size());
  writeBytes(version.data(), version.size());
  writeRecord(FileTimeMessage(fileTime_, fileTime_));  // stored relative: 0
  writeEndOfLeadingRecords(fileTime_);
}

bool QDTraceFile::close() {
  // Precedes the base's close because the record needs the open file; without written data the
  // file stays empty.
  if (isOpen() && hasWrittenData_) writeRecord(EofMessage(0, lastTimeStamp_));
  return TraceFileBase::close();
}
