#pragma once

#include "conversion/base/FormatInfo.h"
#include "formats/text/TCFileBase.h"

// The trace-client format with time stamps (TCLOG_TS): every entry line begins with the local
// time of the chunk that completed its frame.
class TraceClientTSFile : public TCFileBase {
 public:
  static const FormatInfo& formatDescription();

  TraceClientTSFile();
};
