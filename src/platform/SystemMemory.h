#pragma once

#include <cstdint>

namespace platform {

// The memory the system can still give, in bytes: MemAvailable of /proc/meminfo, else free
// plus buffer memory from sysinfo; 0 when neither answers.
uint64_t availableMemoryBytes();

}  // namespace platform
