#include "messages/MemoryDeviceTypes.h"

#include <ostream>

#include "common/StreamWriters.h"

std::ostream& printMemoryDeviceType(std::ostream& os, uint8_t type) {
  static const char* const kNames[] = {"MD_DISK", "MD_CF", "MD_USB", "MD_NAS", "MD_LSS"};
  if (type < sizeof(kNames) / sizeof(kNames[0])) return os << kNames[type];
  return writeUnknownEnumValue(os, type);
}
