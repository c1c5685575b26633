#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

// The CAN identifier type of the configuration parsers: 0 standard (11-bit), 1 extended
// (29-bit). A plain 32-bit value, as the configuration reader's identifier-type parser stores it.
using cantype_t = uint32_t;
inline constexpr cantype_t CT_STANDARD = 0;
inline constexpr cantype_t CT_EXTENDED = 1;

namespace ccp_xcp {

// Protocol version of a device and transport-layer version of a transport: the same values,
// printed apart (printProtocolVersion, transportVersionName).
enum protocolVersion_t : int32_t { V1_0 = 0, V1_1 = 1, V1_2 = 2, V1_3 = 3, V1_4 = 4, V2_1 = 5, VERSION_UNKNOWN = 6 };
enum transportVersion_t : int32_t {
  TV1_0 = 0,
  TV1_1 = 1,
  TV1_2 = 2,
  TV1_3 = 3,
  TV1_4 = 4,
  TV2_1 = 5,
  TRANSPORT_VERSION_UNKNOWN = 6,
};

// How a device is reached.
enum transportKind_t : int32_t {
  TK_CCP = 0,
  TK_CAN = 1,
  TK_ETHERNET = 2,
  TK_CAN_ISO_TP = 3,
  TK_CAN_FD = 4,
  TK_UNKNOWN = 5,
};

enum ipProtocolType_t : int32_t { IP_UDP = 0, IP_TCP = 1, IP_UNKNOWN = 2 };

// "V1.0", "V1.1", "V1.2", "V2.1"; "UNKNOWN" for every other value (1.3 and 1.4 included).
std::ostream& printProtocolVersion(std::ostream& os, protocolVersion_t version);
std::ostream& operator<<(std::ostream& os, protocolVersion_t version);
// The same names, "unknown" for the others.
const char* transportVersionName(transportVersion_t version);
std::ostream& operator<<(std::ostream& os, transportVersion_t version);
// "ccp", "can", "ethernet", "can_iso_tp", "can_fd"; "unknown" for any other value.
const char* transportKindName(transportKind_t kind);
std::ostream& operator<<(std::ostream& os, transportKind_t kind);

// The version texts of the configuration file, compared exactly: "v1.0" 0 ... "v2.1" 5. False
// (and 6) for any other text.
bool parseVersionText(std::string_view text, int32_t& value);

}  // namespace ccp_xcp
