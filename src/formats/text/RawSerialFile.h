#pragma once

#include "conversion/base/FormatInfo.h"
#include "conversion/base/TraceFileBase.h"

class MessageBase;

// The raw serial format (RAW_SERIAL): the bytes received on a serial line or a terminal,
// joined in record order exactly as recorded (NUL bytes included), with nothing added: no time,
// no separator, no header. A binary file, whatever its extension says. Markers are reported to
// the listeners once the file has started and leave no trace in it.
class RawSerialFile : public TraceFileBase {
 public:
  static const FormatInfo& formatDescription();

  RawSerialFile();

  void write(const MessageBase& message) override;
};
