#include "ccpxcp/TransportTypes.h"

namespace ccp_xcp {

namespace {

// Versions 1.3 and 1.4 are read from files but have no text of their own.
const char* namedVersion(int32_t version) {
  switch (version) {
    case 0: return "V1.0";
    case 1: return "V1.1";
    case 2: return "V1.2";
    case 5: return "V2.1";
    default: return nullptr;
  }
}

}  // namespace

std::ostream& printProtocolVersion(std::ostream& os, protocolVersion_t version) {
  const char* text = namedVersion(version);
  return os << (text ? text : "UNKNOWN");
}

std::ostream& operator<<(std::ostream& os, protocolVersion_t version) { return printProtocolVersion(os, version); }

const char* transportVersionName(transportVersion_t version) {
  const char* text = namedVersion(version);
  return text ? text : "unknown";
}

std::ostream& operator<<(std::ostream& os, transportVersion_t version) { return os << transportVersionName(version); }

const char* transportKindName(transportKind_t kind) {
  switch (kind) {
    case TK_CCP: return "ccp";
    case TK_CAN: return "can";
    case TK_ETHERNET: return "ethernet";
    case TK_CAN_ISO_TP: return "can_iso_tp";
    case TK_CAN_FD: return "can_fd";
    default: return "unknown";
  }
}

std::ostream& operator<<(std::ostream& os, transportKind_t kind) { return os << transportKindName(kind); }

bool parseVersionText(std::string_view text, int32_t& value) {
  static constexpr std::string_view kTexts[] = {"v1.0", "v1.1", "v1.2", "v1.3", "v1.4", "v2.1"};
  for (int32_t i = 0; i < 6; ++i) {
    if (text == kTexts[i]) {
      value = i;
      return true;
    }
  }
  value = 6;
  return false;
}

}  // namespace ccp_xcp
