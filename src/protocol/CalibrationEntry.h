#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One calibration entry as the logger stores it; 13 bytes in a payload:
//    0  1  number
//    1  4  time, seconds since 1970 UTC
//    5  4  intValue, signed
//    9  4  floatValue, the big-endian bit pattern of an IEEE 754 single
struct calibrationEntry_t {
  uint8_t number = 0;
  uint32_t time = 0;
  int32_t intValue = 0;
  float floatValue = 0.0f;

  bool operator==(const calibrationEntry_t& other) const = default;
};

constexpr size_t kCalibrationEntrySize = 13;

void appendCalibrationEntry(std::vector<uint8_t>& payload, const calibrationEntry_t& entry);
// The caller guarantees kCalibrationEntrySize bytes at p.
calibrationEntry_t readCalibrationEntry(const uint8_t* p);
