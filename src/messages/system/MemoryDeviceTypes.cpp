#include "messages/system/MemoryDeviceTypes.h"

#include <ostream>

#include "common/StreamWriters.h"

namespace {

template <size_t N>
std::ostream& printName(std::ostream& os, const char* const (&names)[N], int32_t value) {
  if (value >= 0 && static_cast<size_t>(value) < N) return os << names[value];
  return writeUnknownEnumValue(os, value);
}

}  // namespace

std::ostream& printMemoryDeviceType(std::ostream& os, uint8_t type) {
  static const char* const kNames[] = {"MD_DISK", "MD_CF", "MD_USB", "MD_NAS", "MD_LSS"};
  return printName(os, kNames, type);
}

std::ostream& printMemDevConnection(std::ostream& os, int32_t connection) {
  static const char* const kNames[] = {"MDCONN_CONNECTED", "MDCONN_ACTIVE", "MDCONN_DISCONNECTED",
                                       "MDCONN_RECORDING", "MDCONN_UNKNOWN"};
  return printName(os, kNames, connection);
}

std::ostream& printMemDevStatus(std::ostream& os, int32_t status) {
  static const char* const kNames[] = {"MDSTATUS_OK",        "MDSTATUS_FULL",      "MDSTATUS_REMOVED",
                                       "MDSTATUS_WRITE_ERR", "MDSTATUS_SIZE_ERR",  "MDSTATUS_MOUNT_ERR",
                                       "MDSTATUS_READ_ONLY", "MDSTATUS_UNKNOWN",   "MDSTATUS_FW_UPDATE_ERR",
                                       "MDSTATUS_UNREACHABLE"};
  return printName(os, kNames, status);
}

std::ostream& printExtLogMode(std::ostream& os, int32_t mode) {
  static const char* const kNames[] = {"ELM_OFF", "ELM_EXT_ONLY", "ELM_PARALLEL", "ELM_NAS"};
  return printName(os, kNames, mode);
}

std::ostream& operator<<(std::ostream& os, const memDevInfo_t& info) {
  os << "[connection: ";
  printMemDevConnection(os, info.connection);
  os << ", status: ";
  printMemDevStatus(os, info.status);
  return os << "]";
}

std::ostream& printMemDevInfos(std::ostream& os, const MemDevInfos& infos) {
  for (size_t device = 0; device < infos.size(); ++device) {
    os << "[";
    printMemoryDeviceType(os, static_cast<uint8_t>(device));
    os << ": " << infos[device] << "] ";
  }
  return os;
}

bool isMemDevStatusError(int32_t status) {
  switch (status) {
    case MDSTATUS_WRITE_ERR:
    case MDSTATUS_SIZE_ERR:
    case MDSTATUS_MOUNT_ERR:
    case MDSTATUS_FW_UPDATE_ERR:
    case MDSTATUS_UNREACHABLE:
      return true;
    default:
      return false;
  }
}
