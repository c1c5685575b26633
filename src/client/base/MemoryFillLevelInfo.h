#pragma once

#include <cstddef>
#include <type_traits>

// Size and fill level of one logger's memory, as the exported memory-fill-level query hands it to
// the host: hosts and the library share one definition, the public records header. 32 bytes, each
// field aligned to its own size.
#include "KRNXClientLib/KRNXRecords.h"

static_assert(std::is_standard_layout_v<MemoryFillLevelInfo> && sizeof(MemoryFillLevelInfo) == 32);
static_assert(offsetof(MemoryFillLevelInfo, mediumSize) == 8 && offsetof(MemoryFillLevelInfo, mainboardNumber) == 16 &&
              offsetof(MemoryFillLevelInfo, lssSize) == 24);
