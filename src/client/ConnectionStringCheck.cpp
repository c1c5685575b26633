#include "client/ConnectionStringCheck.h"

#include <vector>

#include "common/CommonFunc.h"
#include "device/base/LoggerDetector.h"

namespace ConnectionStringCheck {

int32_t check(const std::string& addresses) {
  const std::vector<std::string> parts = CommonFunc::splitString(addresses, ";", false);
  // One address is a valid list as it is, and an empty text names nobody to ask.
  if (parts.size() <= 1) return 0;
  const std::unique_ptr<LoggerDetector> detector = LoggerDetector::create(nullptr, false);
  const std::vector<LoggerConnectionInfo> answered = detector->scan(0);
  int32_t network = -1;
  for (const std::string& part : parts) {
    const LoggerConnectionInfo* found = nullptr;
    for (const LoggerConnectionInfo& logger : answered)
      if (logger.ipAddress == part) {
        found = &logger;
        break;
      }
    if (found == nullptr) continue;
    // A first answering logger outside any cluster leaves the reference open: the next one sets it.
    if (network == -1) {
      network = found->qlxNetworkId;
    } else if (found->qlxNetworkId != network) {
      return kErrorNotOneCluster;
    }
  }
  return 0;
}

}  // namespace ConnectionStringCheck
