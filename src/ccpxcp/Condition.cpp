#include "ccpxcp/Condition.h"

#include "ccpxcp/DebugText.h"

namespace ccp_xcp {

std::ostream& operator<<(std::ostream& os, const Condition& condition) {
  os << "[INFO] ccp_xcp::Condition" << std::endl;
  return os << "[INFO] active=" << boolText(condition.active) << std::endl;
}

}  // namespace ccp_xcp
