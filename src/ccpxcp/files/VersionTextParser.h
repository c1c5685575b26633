#pragma once

#include <string_view>

#include "ccpxcp/TransportTypes.h"
#include "ccpxcp/files/ExactTextParser.h"

// A version of the configuration file: "v1.0", "v1.1", "v1.2", "v1.3", "v1.4" or "v2.1",
// exactly, stored as 0 to 5. Any other text stores 6 (unknown), is reported with its line and
// makes the file invalid.
template <class Version>
class VersionTextParser : public ExactTextParser {
 public:
  VersionTextParser(Version* target, const char* method, const char* message, const CCPXCPReaderBase* reader)
      : ExactTextParser(reader), target_(target), method_(method), message_(message) {}

  bool parseText(std::string_view text) override {
    markSeen();
    int32_t value = 0;
    const bool known = ccp_xcp::parseVersionText(text, value);
    *target_ = static_cast<Version>(value);
    if (!known) reportUnknown(method_, message_, text, "");
    return known;
  }

 private:
  Version* target_;
  const char* method_;
  const char* message_;
};
