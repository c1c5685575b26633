#pragma once

#include <bitset>
#include <cstdint>
#include <ostream>
#include <vector>

#include "filter/records/SignalDef.h"

// One place of a FlexRay signal: segment, slot and cycles of the frames that carry it.
struct flexRayPosition_t {
  uint16_t startBit = 0;  // in the frame payload, or in the PDU's data when hasPduId
  bool isStatic = false;
  uint16_t slot = 0;
  uint8_t baseCycle = 0;
  uint8_t repetition = 0;  // computePositions turns 0 into 1
  bool hasUpdateBit = false;
  uint16_t updateBit = 0;  // payload byte updateBit / 8, bit updateBit % 8
  bool hasPduId = false;
  uint32_t pduId = 0;
  uint8_t startByte = 0;  // set by computePositions
  uint8_t numBytes = 0;   // set by computePositions, 1 to 8
  std::bitset<64> cycles;  // cycle n carries the signal

  // Marks baseCycle, baseCycle + r, ... below 64 (a repetition of 0 counts as 1).
  void markCycles();
};

// A signal carried in FlexRay frames; the first position is the main one.
struct flexRaySignalDef_t : signalDef_t {
  std::vector<flexRayPosition_t> positions;

  // Fills startByte and numBytes of every position and turns a repetition of 0 into 1. False,
  // at the first position that fails, when bits is outside 1..64, a position spans more than
  // 8 bytes or its start byte does not fit startByte.
  bool computePositions();
};

std::ostream& operator<<(std::ostream& os, const flexRaySignalDef_t& def);
