#pragma once

#include <cstdint>
#include <vector>

#include "filter/writers/FileWriterBase.h"

// QDT output of a complex filter: the trace messages it records, in the loggers' own trace
// format, so that a triggered span opens like any recording. A file holds the 32-byte magic
// text, the version bytes 3.9.1.0, a file-time record (the file's exact start time), the
// system record "End of header" that closes the leading records, the recorded messages in the
// order written and an end record; every record's time is stored relative to the file's start
// (modulo 2^64).
class FileWriterQDT : public FileWriterBase {
 public:
  explicit FileWriterQDT(FileWriterRegistry* registry);
  ~FileWriterQDT() override;

  // False without a message, or for one that cannot be written as a record (the file goes on).
  bool write(uint64_t id, uint64_t timeStamp, const MessageBase* message) override;
  bool writeHeader() override;
  bool updateHeader() override;

  // The message's record, its time made relative to the file's start, appended to the file.
  bool writeMessage(const MessageBase& message);

 private:
  std::vector<uint8_t> record_;  // records too large for the output buffer
};
