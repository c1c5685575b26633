#pragma once

#include <cstdint>
#include <iosfwd>

// The memory devices a logger records onto; also the index of per-device arrays.
enum memDev_t : int32_t {
  MD_DISK = 0,
  MD_CF = 1,
  MD_USB = 2,
  MD_NAS = 3,
  MD_LSS = 4,
};

// Writes the device type's name ("MD_USB"); any other value in the unknown-value form.
std::ostream& printMemoryDeviceType(std::ostream& os, uint8_t type);
