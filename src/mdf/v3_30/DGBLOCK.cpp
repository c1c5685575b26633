#include "mdf/v3_30/DGBLOCK.h"

#include <cstring>

#include "mdf/v3_30/Mdf3Bytes.h"

namespace mdf_v3_30 {

DGBLOCK::DGBLOCK() { std::memcpy(id, "DG", 2); }

DGBLOCK::DGBLOCK(uint32_t firstChannelGroup, uint32_t dataBlock, uint16_t numberOfChannelGroups,
                 uint16_t numberOfRecordIds)
    : DGBLOCK() {
  this->firstChannelGroup = firstChannelGroup;
  this->dataBlock = dataBlock;
  this->numberOfChannelGroups = numberOfChannelGroups;
  this->numberOfRecordIds = numberOfRecordIds;
}

DGBLOCK::DGBLOCK(std::istream& in) : DGBLOCK() {
  uint8_t b[kSize];
  if (!bytes::readExact(in, b, kShortSize)) return;
  std::memcpy(id, b, 2);
  blockSize = bytes::getU16(b + 2);
  nextDataGroup = bytes::getU32(b + 4);
  firstChannelGroup = bytes::getU32(b + 8);
  triggerBlock = bytes::getU32(b + 12);
  dataBlock = bytes::getU32(b + 16);
  numberOfChannelGroups = bytes::getU16(b + 20);
  numberOfRecordIds = bytes::getU16(b + 22);
  if (blockSize == kSize && bytes::readExact(in, b + kShortSize, kSize - kShortSize)) {
    reserved = bytes::getU32(b + kShortSize);
  }
}

std::ostream& operator<<(std::ostream& os, const DGBLOCK& block) {
  uint8_t b[DGBLOCK::kSize];
  std::memcpy(b, block.id, 2);
  bytes::putU16(b + 2, block.blockSize);
  bytes::putU32(b + 4, block.nextDataGroup);
  bytes::putU32(b + 8, block.firstChannelGroup);
  bytes::putU32(b + 12, block.triggerBlock);
  bytes::putU32(b + 16, block.dataBlock);
  bytes::putU16(b + 20, block.numberOfChannelGroups);
  bytes::putU16(b + 22, block.numberOfRecordIds);
  bytes::putU32(b + 24, block.reserved);
  bytes::writeBytes(os, b, sizeof b);
  return os;
}

void DGBLOCK::print(std::ostream& os) const {
  os << "[DEBUG] ==================== DGBLOCK ===================" << std::endl;
  os << "block type identifier = " << bytes::idNumber(id) << std::endl;
  os << "block size = " << blockSize << std::endl;
  os << "next data group block = " << nextDataGroup << std::endl;
  os << "first channel group block = " << firstChannelGroup << std::endl;
  os << "trigger block = " << triggerBlock << std::endl;
  os << "data block = " << dataBlock << std::endl;
  os << "number of channel groups = " << numberOfChannelGroups << std::endl;
  os << "number of record IDs = " << numberOfRecordIds << std::endl;
  os << "[DEBUG] ==================== End of DGBLOCK ===================" << std::endl;
}

}  // namespace mdf_v3_30
