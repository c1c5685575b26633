#include "mdf/v3_30/CGBLOCK.h"

#include <cstring>
#include <limits>

#include "mdf/v3_30/Mdf3Bytes.h"

namespace mdf_v3_30 {

CGBLOCK::CGBLOCK() { std::memcpy(id, "CG", 2); }

CGBLOCK::CGBLOCK(uint32_t nextChannelGroup, uint32_t firstChannel, uint16_t recordId, uint16_t numberOfChannels,
                 uint16_t recordSize, uint32_t numberOfRecords)
    : CGBLOCK() {
  setValues(nextChannelGroup, firstChannel, recordId, numberOfChannels, recordSize, numberOfRecords);
}

CGBLOCK::CGBLOCK(std::istream& in) : CGBLOCK() {
  uint8_t b[kSize];
  if (!bytes::readExact(in, b, sizeof b)) return;
  std::memcpy(id, b, 2);
  blockSize = bytes::getU16(b + 2);
  nextChannelGroup = bytes::getU32(b + 4);
  firstChannel = bytes::getU32(b + 8);
  comment = bytes::getU32(b + 12);
  recordId = bytes::getU16(b + 16);
  numberOfChannels = bytes::getU16(b + 18);
  recordSize = bytes::getU16(b + 20);
  numberOfRecords = bytes::getU32(b + 22);
  firstSampleReduction = bytes::getU32(b + 26);
}

void CGBLOCK::setValues(uint32_t nextChannelGroup, uint32_t firstChannel, uint16_t recordId,
                        uint16_t numberOfChannels, uint16_t recordSize, uint32_t numberOfRecords) {
  this->nextChannelGroup = nextChannelGroup;
  this->firstChannel = firstChannel;
  this->recordId = recordId;
  this->numberOfChannels = numberOfChannels;
  this->recordSize = recordSize;
  this->numberOfRecords = numberOfRecords;
}

bool CGBLOCK::incrementNumberOfRecords() {
  if (numberOfRecords == std::numeric_limits<uint32_t>::max()) return false;
  ++numberOfRecords;
  return true;
}

void CGBLOCK::writeNumberOfRecords(std::ostream& os, uint32_t blockOffset) const {
  os.seekp(static_cast<std::streamoff>(blockOffset) + kNumberOfRecordsOffset, std::ios_base::beg);
  bytes::writeU32(os, numberOfRecords);
}

std::ostream& operator<<(std::ostream& os, const CGBLOCK& block) {
  uint8_t b[CGBLOCK::kSize];
  std::memcpy(b, block.id, 2);
  bytes::putU16(b + 2, block.blockSize);
  bytes::putU32(b + 4, block.nextChannelGroup);
  bytes::putU32(b + 8, block.firstChannel);
  bytes::putU32(b + 12, block.comment);
  bytes::putU16(b + 16, block.recordId);
  bytes::putU16(b + 18, block.numberOfChannels);
  bytes::putU16(b + 20, block.recordSize);
  bytes::putU32(b + 22, block.numberOfRecords);
  bytes::putU32(b + 26, block.firstSampleReduction);
  bytes::writeBytes(os, b, sizeof b);
  return os;
}

void CGBLOCK::print(std::ostream& os) const {
  os << "[DEBUG] ==================== CGBLOCK ===================" << std::endl;
  os << "block type identifier = " << bytes::idNumber(id) << std::endl;
  os << "block size = " << blockSize << std::endl;
  os << "next channel group block = " << nextChannelGroup << std::endl;
  os << "first channel block = " << firstChannel << std::endl;
  os << "comment block = " << comment << std::endl;
  os << "record id = " << recordId << std::endl;
  os << "number of channels = " << numberOfChannels << std::endl;
  os << "size of data records = " << recordSize << std::endl;
  os << "number of records = " << numberOfRecords << std::endl;
  os << "[DEBUG] ==================== End of CGBLOCK ===================" << std::endl;
}

}  // namespace mdf_v3_30
