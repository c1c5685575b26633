#pragma once

#include "conversion/base/FormatInfo.h"
#include "formats/text/RawSerialFile.h"

class MessageBase;

// The raw serial writer under a second format (QXDM_RAW_SERIAL), offered for terminals whose
// byte stream is a modem's diagnostic log: the same bytes, unchanged, in a ".qmdl" file. A
// serial chunk given to it is written like a terminal's.
class QXDMLogFile : public RawSerialFile {
 public:
  static const FormatInfo& formatDescription();

  QXDMLogFile();

  void write(const MessageBase& message) override;
};
