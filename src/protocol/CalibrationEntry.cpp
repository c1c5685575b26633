#include "protocol/CalibrationEntry.h"

#include <bit>

#include "messages/core/BigEndian.h"
#include "protocol/PayloadValues.h"

void appendCalibrationEntry(std::vector<uint8_t>& payload, const calibrationEntry_t& entry) {
  appendUInt8(payload, entry.number);
  appendUInt32(payload, entry.time);
  appendUInt32(payload, static_cast<uint32_t>(entry.intValue));
  appendUInt32(payload, std::bit_cast<uint32_t>(entry.floatValue));
}

calibrationEntry_t readCalibrationEntry(const uint8_t* p) {
  calibrationEntry_t entry;
  entry.number = p[0];
  entry.time = readUInt32BE(p + 1);
  entry.intValue = static_cast<int32_t>(readUInt32BE(p + 5));
  entry.floatValue = readFloat32BE(p + 9);
  return entry;
}
