#pragma once

#include <cstdint>
#include <set>

#include "conversion/base/FormatInfo.h"
#include "conversion/base/TraceFileBase.h"
#include "tracefiles/TraceFileFormat.h"
#include "tracefiles/TraceFileMetaInfo.h"
#include "tracefiles/TraceRecordBuffer.h"

class MessageBase;

// Writer of the conversion format "XQDT": an extended trace file (".xqdt", version 1.1.0.0)
// whose header carries the QDT version of its data and the offset of a trailer of meta-info
// records.
//
// Records are written as the QDT writer writes them, except that the file-time record carries
// the first message's microseconds within its second. The channels of every record written
// are collected; close marks them in the meta info as having data, sets its time span to the
// first and last time stamps and its time zone to the writer's, writes its records as the
// trailer, then the end record, and fills in the trailer offset. The meta info outlives a
// file: a writer opened again keeps it, has-data marks included.
//
// A writer destroyed without close leaves no file: without trailer and end record the file
// would be incomplete.
class XQDTraceFile : public TraceFileBase {
 public:
  XQDTraceFile();
  ~XQDTraceFile() override;

  void write(const MessageBase& message) override;
  bool close() override;

  // Merges into the writer's meta info.
  void setMetaInfo(const TraceFileMetaInfo& metaInfo);
  const TraceFileMetaInfo& getMetaInfo() const { return metaInfo_; }
  // The QDT version the data came from; dropped once the current file's header is out.
  void setQdtVersion(const TraceFileFormat::VersionBytes& version);
  const TraceFileFormat::VersionBytes& getQdtVersion() const { return qdtVersion_; }

  static const FormatInfo& formatDescription();

 private:
  void writeRecord(const MessageBase& message);
  void collectChannelKeys(const MessageBase& message);

  TraceRecordBuffer record_;
  TraceFileFormat::VersionBytes qdtVersion_{};
  uint64_t fileTime_ = 0;
  std::set<uint64_t> channelKeys_;
  TraceFileMetaInfo metaInfo_;
};
