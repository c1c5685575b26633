#pragma once

#include <cstdint>
#include <map>
#include <string>

// The GPS pseudo-signals by name ("GPS.Altitude" ... "GPS.Time"), constant, ordered byte-wise.
// An id marks a name as known; the value type and unit complete a GPS definition.
const std::map<std::string, uint64_t, std::less<>>& gpsSignalIds();
const std::map<std::string, int32_t, std::less<>>& gpsValueTypes();
const std::map<std::string, std::string, std::less<>>& gpsUnits();
// Value descriptions of "GPS.Status": 0 "Void", 1 "Active".
const std::map<uint64_t, std::string>& gpsStatusTexts();
