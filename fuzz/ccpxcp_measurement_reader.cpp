// The CCP/XCP measurement file reader on any text: it never crashes or hangs, a file that fails
// leaves no device, and every device it keeps prints and combines with a copy of itself into an
// equal device.

#include <cstdint>
#include <memory>
#include <string_view>

#include "CcpXcpReaderFuzz.h"
#include "ccpxcp/files/CCPXCPMeasurement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using ccpxcpfuzz::check;
  const CCPXCPMeasurement reader(&ccpxcpfuzz::paths("CCPXCPMeasurement.xml", "CCPXCPMeasurement.xsd"),
                                 std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.xml");
  if (!reader.isValid()) check(reader.getNumberOfDevices() == 0);
  for (uint64_t i = 0; i < reader.getNumberOfDevices(); ++i) {
    const ccp_xcp::DeviceConfigBase* device = reader.getDeviceByIndex(i);
    check(device != nullptr);
    if (device->getDeviceType() == ccp_xcp::DeviceConfigBase::CCP) {
      const auto combined = CCPXCPMeasurement::combineToNewCCPDevice(device, device);
      check(combined != nullptr && combined->signals.size() == device->signals.size());
    } else {
      const auto combined = CCPXCPMeasurement::combineToNewXCPDevice(device, device);
      check(combined != nullptr && combined->daqLists.size() == device->daqLists.size());
    }
  }
  reader.printConfiguration(ccpxcpfuzz::nullStream());
  return 0;
}
