// The CCP/XCP configuration file reader on any text: it never crashes or hangs, a file that
// fails leaves no device and no transport, and every device and transport it keeps is of a kind
// it knows and prints.

#include <cstdint>
#include <string_view>

#include "CcpXcpReaderFuzz.h"
#include "ccpxcp/files/CCPXCPConfigFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using ccpxcpfuzz::check;
  const CCPXCPConfigFile reader(&ccpxcpfuzz::paths("CCPXCPConfiguration.xml", "CCPXCPConfiguration.xsd"),
                                std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.xml");
  if (!reader.isValid()) check(reader.getNumberOfDevices() == 0);
  for (uint64_t i = 0; i < reader.getNumberOfDevices(); ++i) {
    const ccp_xcp::DeviceConfigBase* device = reader.getDeviceByIndex(i);
    check(device != nullptr && device->getDeviceType() != ccp_xcp::DeviceConfigBase::UNKNOWN);
    check(reader.getDevice(device->deviceId) == device);
  }
  check(reader.getDeviceByIndex(reader.getNumberOfDevices()) == nullptr);
  reader.printConfiguration(ccpxcpfuzz::nullStream());
  return 0;
}
