#include "ccpxcp/DebugText.h"

#include <iomanip>

namespace ccp_xcp {

std::ostream& writeEventChannelNo(std::ostream& os, uint16_t channel) {
  if (channel == 0xFFFF) return os << "none";
  return os << channel;
}

void writeVectorHexDump(std::ostream& os, const std::vector<uint8_t>& bytes, const char* label) {
  const std::ios_base::fmtflags flags = os.flags();
  const char fill = os.fill();
  os << label;
  if (bytes.empty()) {
    os << " 00000000:";
  } else {
    os << std::hex << std::nouppercase << std::setfill('0');
    for (const uint8_t b : bytes) os << ' ' << std::setw(2) << unsigned{b};
  }
  os << std::endl;
  os.flags(flags);
  os.fill(fill);
}

}  // namespace ccp_xcp
