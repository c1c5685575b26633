#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Size and fill level of one logger's memory, as the exported memory-fill-level query hands it to
// the host: a plain record of the library's binary interface, 32 bytes, each field aligned to its
// own size. Sizes are in units of 10^9 bytes, levels and protected shares in percent.
struct MemoryFillLevelInfo {
  uint32_t diskSize = 0;
  uint8_t diskFillLevel = 0;
  uint8_t diskProtected = 0;
  // The removable medium: the CF card, else the USB medium.
  uint32_t mediumSize = 0;
  uint8_t mediumFillLevel = 0;
  uint8_t mediumProtected = 0;
  // Set by the caller; the fill-level query never writes it.
  uint64_t mainboardNumber = 0;
  uint32_t lssSize = 0;
  uint8_t lssFillLevel = 0;
  uint8_t lssProtected = 0;
};

static_assert(std::is_standard_layout_v<MemoryFillLevelInfo> && sizeof(MemoryFillLevelInfo) == 32);
static_assert(offsetof(MemoryFillLevelInfo, mediumSize) == 8 && offsetof(MemoryFillLevelInfo, mainboardNumber) == 16 &&
              offsetof(MemoryFillLevelInfo, lssSize) == 24);
