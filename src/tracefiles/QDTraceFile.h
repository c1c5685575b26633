#pragma once

#include <cstdint>

#include "conversion/base/FormatInfo.h"
#include "tracefiles/QdtRecordWriter.h"

// Writer of the conversion format "QDBIN": a plain trace file (".qdt", version 3.9.1.0).
//
// The header, the file-time record and the system record "End of header" that closes the
// leading records go out with the first message, so a writer that gets no message leaves an
// empty file. Every message is written except file-time and end records, which the writer
// makes itself: the file time is the first message's time rounded down to a whole second, and
// each record's time stamp is stored relative to it. close adds the end record (checksum 0).
// Each marker record written is reported to the listeners.
//
// A message that cannot be a record (longer than a length word can announce, or refused by its
// encoder) is reported through onInvalidMessage and left out, so the file stays readable.
class QDTraceFile : public QdtRecordWriter {
 public:
  QDTraceFile();
  // Finishes an open file as close does.
  ~QDTraceFile() override;

  bool close() override;

  // The format's description, which every writer copies.
  static const FormatInfo& formatDescription();

 protected:
  void writeFileHeader(uint64_t firstTime) override;
};
