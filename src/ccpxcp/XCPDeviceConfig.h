#pragma once

#include <cstdint>
#include <ostream>

#include "ccpxcp/DeviceConfigBase.h"
#include "messages/ccpxcp/XcpEnumTexts.h"

namespace ccp_xcp {

// A device measured over XCP: the common configuration, the XCP time-outs and communication
// parameters (configuration file) and the properties of its DAQ processor (measurement file).
// The enumerations hold the codes of the XCP standard.
class XCPDeviceConfig : public DeviceConfigBase {
 public:
  XCPDeviceConfig() { XCPDeviceConfig::init(); }
  XCPDeviceConfig(const XCPDeviceConfig& other) : XCPDeviceConfig() { *this = other; }
  XCPDeviceConfig& operator=(const XCPDeviceConfig& other);

  void init() override;
  bool operator==(const DeviceConfigBase& other) const override;

  // The DAQ-processor and time-stamp properties, as a combined device takes them from the
  // measurement file's device.
  void copyDaqProcessorFields(const XCPDeviceConfig& other);

  uint16_t t1, t2, t3, t4, t5, t6, t7;  // XCP time-outs T1 to T7
  uint8_t maxCto;                       // MAX_CTO
  uint16_t mMaxDto;                     // MAX_DTO
  xcp::addressGranularity_t ag;
  bool slaveBlock;
  bool masterBlock;
  uint8_t maxBs;
  uint8_t minSt;
  xcp::daqConfigType_t daqConfigType;
  uint16_t maxDaq;
  uint16_t maxEventChannels;
  uint8_t minDaq;
  xcp::optimisationType_t odtOptimisationType;
  xcp::addressExtension_t daqAddressExtension;
  xcp::identificationType_t identFieldType;
  xcp::odtEntrySizeGranularity_t odtEntrySizeGranularity;
  uint8_t maxOdtEntrySizeDaq;
  xcp::overloadIndication_t overloadIndicationType;
  bool daqAlternatingSupported;
  bool prescalerSupported;
  bool resumeSupported;
  bool storeDaqSupported;
  bool timestampSupported;
  uint16_t timestampTicks;
  xcp::timestampSize_t timestampType;
  xcp::timestampUnit_t timestampUnit;
  bool timestampFixed;
  bool pidOffSupported;
};

// "[DEBUG] ccp_xcp::XCPDeviceConfig", the common form, then every XCP field as "\nname=value";
// no line end.
std::ostream& operator<<(std::ostream& os, const XCPDeviceConfig& device);

}  // namespace ccp_xcp
