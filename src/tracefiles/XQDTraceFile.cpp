/*
 * Writes an XQDT file whose header is completed last: writeFileHeader puts out a zeroed trailer
 * offset, and close overwrites it once the trailer is appended. In between, onRecord collects the
 * channel keys of the messages it is given, which close turns into has-data marks of the meta
 * info.
 */
#include "tracefiles/XQDTraceFile.h"

#include "device/base/ChannelTypeCodes.h"
#include "messages/core/BigEndian.h"
#include "messages/core/BusTypeNames.h"
#include "messages/system/EofMessage.h"
#include "messages/system/FileTimeMessage.h"
#include "messages/core/MessageIds.h"
#include "tracefiles/TraceBlockChannelSummary.h"

const FormatInfo& XQDTraceFile::formatDescription() {
  static const FormatInfo description = describeFormat(
      "XQDT", ".xqdt", {{"de", "Extended Ostrelin Trace Datei"}, {"en", "Extended Ostrelin Trace File"}},
      {CH_CAN, CH_LIN, CH_SERIAL, CH_ETHERNET, CH_MII, CH_FLEXRAY, CH_MOST25_CTRL, CH_MOST25_MDP, CH_MOST25_SYNC,
       CH_MOST150_CTRL, CH_MOST150_MDP, CH_MOST150_MEP, CH_MOST150_STREAM, CH_ANALOG_IN, CH_DIGITAL_IN, CH_CCPXCP,
       CH_DIAG, CH_GPS, CH_ECL, CH_TTY});
  return description;
}

XQDTraceFile::XQDTraceFile() { formatInfo_ = formatDescription(); }

// The base discards an open file: it would lack its trailer and end record.
XQDTraceFile::~XQDTraceFile() = default;

void XQDTraceFile::setMetaInfo(const TraceFileMetaInfo& metaInfo) { metaInfo_.merge(metaInfo); }

void XQDTraceFile::setQdtVersion(const TraceFileFormat::VersionBytes& version) {
  // The version is part of the header, so a change after data has gone out is ignored.
  if (!hasWrittenData_) qdtVersion_ = version;
}

void XQDTraceFile::onRecord(const MessageBase& message) { collectChannelKeys(channelKeys_, message); }

void XQDTraceFile::writeFileHeader(uint64_t firstTime) {
  const TraceFileFormat::VersionBytes version = TraceFileFormat::versionBytes(TraceFileFormat::kXqdtWriteVersion);
  const uint8_t noTrailerYet[TraceFileFormat::kTrailerOffsetSize] = {};
  writeBytes(TraceFileFormat::kXqdtMagic.data(), TraceFileFormat::kXqdtMagic.size());
  writeBytes(version.data(), version.size());
  writeBytes(qdtVersion_.data(), qdtVersion_.size());
  // Holds the place of the offset that close fills in. These bytes must land at
  // kXqdtTrailerOffsetOffset, so the writes before them cannot change in size without that
  // constant.
  writeBytes(noTrailerYet, sizeof noTrailerYet);
  writeRecord(FileTimeMessage(fileTime_, firstTime));  // stored relative: the microseconds within the second
  writeEndOfLeadingRecords(firstTime);
}

bool XQDTraceFile::close() {
  if (isOpen() && hasWrittenData_) {
    for (uint64_t key : channelKeys_) metaInfo_.markChannelHasData(static_cast<int64_t>(key));
    metaInfo_.setStartTime(firstTimeStamp_);
    metaInfo_.setEndTime(lastTimeStamp_);
    // The keys live on as marks in metaInfo_; the set is empty for the next file.
    channelKeys_.clear();
    // Taken before any trailer record is written, as the size so far is where the trailer starts.
    const uint64_t trailerOffset = getFileSize();
    // A time zone too long for its record is refused; the meta info then keeps the one it had.
    metaInfo_.setTimeZone(timeZone_);
    for (const TraceFileMetaInfoMessage& item : metaInfo_.toMessages()) writeRecord(item);
    writeRecord(EofMessage(0, lastTimeStamp_));
    uint8_t offsetBytes[TraceFileFormat::kTrailerOffsetSize];
    writeUInt64BE(offsetBytes, trailerOffset);
    overwriteBytes(TraceFileFormat::kXqdtTrailerOffsetOffset, offsetBytes, sizeof offsetBytes);
  }
  return TraceFileBase::close();
}
