#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

// MDF 3.30 data group "DG", written with 28 bytes (the standard's 24 and a reserved word):
//
//    0  2  "DG"   2  2  block size   4  4  next data group   8  4  first channel group
//   12  4  trigger block   16  4  data block   20  2  channel groups   22  2  record IDs
//   24  4  reserved
namespace mdf_v3_30 {

struct DGBLOCK {
  static constexpr uint16_t kSize = 28;
  static constexpr uint16_t kShortSize = 24;

  char id[2];
  uint16_t blockSize = kSize;
  uint32_t nextDataGroup = 0;
  uint32_t firstChannelGroup = 0;
  uint32_t triggerBlock = 0;
  uint32_t dataBlock = 0;
  uint16_t numberOfChannelGroups = 0;
  uint16_t numberOfRecordIds = 0;
  uint32_t reserved = 0;

  DGBLOCK();
  DGBLOCK(uint32_t firstChannelGroup, uint32_t dataBlock, uint16_t numberOfChannelGroups, uint16_t numberOfRecordIds);
  // Reads 24 bytes, and the reserved word when the block size read is 28.
  explicit DGBLOCK(std::istream& in);

  void print(std::ostream& os) const;
};

std::ostream& operator<<(std::ostream& os, const DGBLOCK& block);

}  // namespace mdf_v3_30
