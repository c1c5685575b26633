#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

// MDF 3.30 channel group "CG", 30 bytes:
//
//    0  2  "CG"   2  2  block size 30   4  4  next channel group   8  4  first channel
//   12  4  comment   16  2  record ID   18  2  number of channels   20  2  record size in bytes
//   22  4  number of records   26  4  first sample reduction block
namespace mdf_v3_30 {

struct CGBLOCK {
  static constexpr uint16_t kSize = 30;
  // Where the number of records lies inside the block.
  static constexpr uint32_t kNumberOfRecordsOffset = 22;

  char id[2];
  uint16_t blockSize = kSize;
  uint32_t nextChannelGroup = 0;
  uint32_t firstChannel = 0;
  uint32_t comment = 0;
  uint16_t recordId = 0;
  uint16_t numberOfChannels = 0;
  uint16_t recordSize = 0;
  uint32_t numberOfRecords = 0;
  uint32_t firstSampleReduction = 0;

  CGBLOCK();
  CGBLOCK(uint32_t nextChannelGroup, uint32_t firstChannel, uint16_t recordId, uint16_t numberOfChannels,
          uint16_t recordSize, uint32_t numberOfRecords);
  // Reads 30 bytes; on a short read the stream is bad and the fields stay default.
  explicit CGBLOCK(std::istream& in);

  void setValues(uint32_t nextChannelGroup, uint32_t firstChannel, uint16_t recordId, uint16_t numberOfChannels,
                 uint16_t recordSize, uint32_t numberOfRecords);
  // Adds one record. False, with the count unchanged, when the 32-bit count is full: the
  // writer has to start a new file rather than let the count wrap.
  bool incrementNumberOfRecords();
  // Moves the stream's write position to blockOffset + 22 and writes the number of records
  // there; the position stays behind those 4 bytes.
  void writeNumberOfRecords(std::ostream& os, uint32_t blockOffset) const;

  void print(std::ostream& os) const;
};

std::ostream& operator<<(std::ostream& os, const CGBLOCK& block);

}  // namespace mdf_v3_30
