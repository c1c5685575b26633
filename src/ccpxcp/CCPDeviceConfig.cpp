#include "ccpxcp/CCPDeviceConfig.h"

namespace ccp_xcp {

void CCPDeviceConfig::init() {
  DeviceConfigBase::init();
  deviceType = CCP;
  ecuAddress = 0;
}

CCPDeviceConfig& CCPDeviceConfig::operator=(const CCPDeviceConfig& other) {
  if (this == &other) return *this;
  DeviceConfigBase::operator=(other);
  ecuAddress = other.ecuAddress;
  return *this;
}

bool CCPDeviceConfig::operator==(const DeviceConfigBase& other) const {
  if (!DeviceConfigBase::operator==(other)) return false;
  const auto* o = dynamic_cast<const CCPDeviceConfig*>(&other);
  return o != nullptr && ecuAddress == o->ecuAddress;
}

std::ostream& operator<<(std::ostream& os, const CCPDeviceConfig& device) {
  os << "[DEBUG] ccp_xcp::CCPDeviceConfig" << std::endl << static_cast<const DeviceConfigBase&>(device) << std::endl;
  return os << "ecuAddress=" << device.ecuAddress;
}

}  // namespace ccp_xcp
