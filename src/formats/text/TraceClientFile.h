#pragma once

#include "conversion/base/FormatInfo.h"
#include "formats/text/TCFileBase.h"

// The trace-client format without time stamps (TCLOG): one line per trace entry as the device
// sent it.
class TraceClientFile : public TCFileBase {
 public:
  static const FormatInfo& formatDescription();

  TraceClientFile();
};
