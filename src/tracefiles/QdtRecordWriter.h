#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "conversion/base/FormatInfo.h"
#include "conversion/base/TraceFileBase.h"
#include "tracefiles/TraceRecordBuffer.h"

class MessageBase;

// What the plain and the extended trace file writer share: the header goes out with the first
// writable message, the file-time record and the system record "End of header" (which closes
// the leading records) after it; every message except file-time and end records becomes a
// record whose time is stored relative to the file time (the first message's time rounded down
// to a whole second), and each marker written is reported. A message that cannot be a record
// is reported through onInvalidMessage and left out; when it is the first, it does not start
// the file.
class QdtRecordWriter : public TraceFileBase {
 public:
  void write(const MessageBase& message) override;

 protected:
  // Magic, version bytes and file-time record of a file whose first message has time
  // firstTime; fileTime_ is set when it is called.
  virtual void writeFileHeader(uint64_t firstTime) = 0;
  // Every message about to become a record of the file, the writer's own included.
  virtual void onRecord(const MessageBase& /*message*/) {}
  // A record the writer makes itself (file time, meta info, end record).
  void writeRecord(const MessageBase& message);
  // The system record that closes the leading records, stamped like the file-time record
  // before it: without it a first record of a leading record's ID (a system, configuration,
  // time-zone or test-tool record) would be read as one of them, and lost.
  void writeEndOfLeadingRecords(uint64_t timeStamp);

  static FormatInfo describeFormat(const std::string& id, const std::string& extension,
                                   const std::map<std::string, std::string>& names,
                                   const std::vector<int32_t>& channels);

  TraceRecordBuffer record_;
  uint64_t fileTime_ = 0;
};
