#include "ccpxcp/A2LInfo.h"

namespace ccp_xcp {

void A2LInfo::init() {
  localPath.clear();
  checksum.clear();
  projectName.clear();
  moduleName.clear();
}

std::ostream& operator<<(std::ostream& os, const A2LInfo& info) {
  return os << "[DEBUG] ccp_xcp::A2LInfo"
            << "\nlocalPath=" << info.localPath << "\nchecksum=" << info.checksum
            << "\nprojectName=" << info.projectName << "\nmoduleName=" << info.moduleName;
}

}  // namespace ccp_xcp
