#pragma once

#include <cstdint>
#include <ostream>

#include "ccpxcp/DeviceConfigBase.h"

namespace ccp_xcp {

// A device measured over CCP: the common configuration and the ECU's station address.
class CCPDeviceConfig : public DeviceConfigBase {
 public:
  CCPDeviceConfig() { CCPDeviceConfig::init(); }
  CCPDeviceConfig(const CCPDeviceConfig& other) : CCPDeviceConfig() { *this = other; }
  CCPDeviceConfig& operator=(const CCPDeviceConfig& other);

  void init() override;
  bool operator==(const DeviceConfigBase& other) const override;

  uint16_t ecuAddress;
};

// "[DEBUG] ccp_xcp::CCPDeviceConfig", the common form and "ecuAddress="; no line end.
std::ostream& operator<<(std::ostream& os, const CCPDeviceConfig& device);

}  // namespace ccp_xcp
