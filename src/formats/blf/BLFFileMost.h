#pragma once

#include <cstdint>
#include <map>

// What the BLF writer remembers of the MOST buses between messages (BLFFileMost.cpp): the family
// of the last MOST message, for the MOST marker pseudo frame; the last ring status written of
// each family, so that status records become change events; the MOST150 stream allocation
// table. Zero and empty after construction; open clears only the two status-seen flags, so the
// first status record of a file writes every event.
struct BlfMostState {
  // The family of the last MOST message handled: 25, 150, or 0 before any.
  uint32_t lastMostKind = 0;

  bool most150StatusSeen = false;
  bool most150Light = false;
  bool most150Lock = false;
  uint8_t most150Status1Bit0 = 0;
  uint8_t most150Status1Bit1 = 0;
  uint16_t most150Mpr = 0;
  uint16_t most150NodePosition = 0;
  uint8_t most150DelayValue = 0;  // (93 - MDC) & 0xFF

  bool most25StatusSeen = false;
  bool most25Light = false;
  bool most25Lock = false;
  uint8_t most25Sbc = 0;
  uint8_t most25Mpr = 0;

  // One entry of the stream allocation table.
  struct AllocData {
    uint16_t label = 0;
    uint16_t width = 0;   // bytes per frame
    uint8_t state = 0;    // 0 unchanged, 4 allocated, 8 de-allocated
  };
  // By connection label, ascending.
  std::map<uint16_t, AllocData> allocTable;
};
