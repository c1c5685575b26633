#include "ccpxcp/CRO.h"

#include "ccpxcp/DebugText.h"

namespace ccp_xcp {

void CRO::init() {
  number = 0;
  command = static_cast<CCP_CRO_Message::cmdCode_t>(0);
  data.clear();
}

std::ostream& operator<<(std::ostream& os, const CRO& cro) {
  os << "[DEBUG] ccp_xcp::CRO" << std::endl;
  os << "number=" << cro.number << std::endl;
  os << "command=0x" << cro.command << std::endl;
  writeVectorHexDump(os, cro.data, "  data =");
  return os << std::dec;
}

}  // namespace ccp_xcp
