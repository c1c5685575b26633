#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

// The fixed names of the pseudo-signals (remote-control keys, the logger's own status values)
// and the input keys they stand under. Constant, built on first use, looked up by exact,
// case-sensitive text. The GPS names have their tables beside the definition records.

// "RC.F1" ... "RC.F10", "RC.TRG": the keyboard id base plus the key code the logger records
// for that key (F1 to F10 are 1 to 10, the trigger key 16).
const std::map<std::string, uint64_t, std::less<>>& remoteControlKeyIds();

// "Logger.Status", "Logger.Start", "Logger.IntMemory", "Logger.ExtMemory", "Logger.Timer". Both
// memory names share one id: a usage record carries both values, and writeValue tells the two
// signals apart by name.
const std::map<std::string, uint64_t, std::less<>>& loggerSignalIds();

// Value descriptions of "Logger.Status": 0 "OK" ... 6 "Ring".
const std::map<uint64_t, std::string>& loggerStatusTexts();
// Value descriptions of the memory usages: 255 "N/C" (no such memory).
const std::map<uint64_t, std::string>& memoryUsageTexts();
