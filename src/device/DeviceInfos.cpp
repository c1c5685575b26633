// The version record of a logger member.
#include "device/DeviceInfos.h"

int32_t DeviceInfos::deviceTypeFromDescriptions(const std::string& mainboard, const std::string& extension) {
  if (mainboard == "qVLito Mainboard") {
    if (extension == "Remote Control Palmo") return 4;
    if (extension == "Ferrowyn Fernel") return 5;
    if (extension == "Ferrowyn Palmo") return 6;
    return 1;
  }
  if (mainboard == "Ferrowyn Veded Mainboard") return 7;
  if (mainboard == "KRNX Mainboard V1.x") return 2;
  if (mainboard == "KRNX Mainboard V2.x") return 3;
  return kUnknownDeviceType;
}
