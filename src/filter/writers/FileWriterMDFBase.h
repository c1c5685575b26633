#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "filter/writers/FileWriterBase.h"
#include "mdf/v4_10/DGBLOCK.h"
#include "mdf/v4_10/DTBLOCK.h"

namespace mdf_v4_10 {
class SIBLOCK;
class TXBLOCK;
}  // namespace mdf_v4_10

// What the complex filter's MDF 4.10 writers share. A file is written front to back, every
// block's position computed in advance from the lengths before it:
//
//   0     ID  program "QD      "
//   64    HD  start time: the file's start second (ns), comment -> the TX at 168
//   168   TX  the header text, then 64 - (length mod 8) zero bytes (57 to 64; every TX and MD
//             block of these writers is padded so)
//   ...   FH  time as HD, comment -> MD;  MD the history comment (XML)
//   ...   DG  record ids of 2 bytes, first channel group right behind it, data -> the DT
//   ...   CG  the subclass's channel groups, each with its channels
//   ...   DT  24-byte header, then the records; its length is set when the file is closed
//
// A record is the 16-bit record id, then the group's data bytes: bytes 0-7 the time channel
// (µs since the file's start second, unsigned), the group's further channels from byte 8. The
// header's start time is that start second, so a reader that adds the two gets the records'
// true times. Only the data group's data link, the channel groups' cycle counts and next links
// and the DT length are written again after their first write.
class FileWriterMDFBase : public FileWriterBase {
 public:
  FileWriterMDFBase(std::string extension, FileWriterRegistry* registry);
  ~FileWriterMDFBase() override;

 protected:
  // The blocks up to the data group; sets the data group and first channel group positions.
  void writeHeaderBlocks();
  // The time channel at position; the position behind it.
  uint64_t writeTimeChannel(uint64_t position);
  // The time channel, then one channel per signal of the set (byte-aligned, ceil(bits / 8)
  // bytes each); the position behind the last block.
  uint64_t writeSignalChannels(uint64_t position, const BaseSignalSet& signals);
  // Source type, bus type and source name of a signal's channel.
  static void setSourceInfo(const BaseSignal& signal, mdf_v4_10::SIBLOCK& source, mdf_v4_10::TXBLOCK& name);
  // The DT header at the data block position, and the data group's link to it, rewritten.
  void writeDataBlockHeader(uint64_t position);
  // The end of updateHeader: the DT's length from the file's size. method names the messages.
  bool finishDataBlock(uint64_t endOfFile, const char* method);
  // Seeks the stream to position (end when kEnd); false, with the error logged, on failure.
  bool seekTo(uint64_t position, const char* method, const char* what);
  static constexpr uint64_t kEnd = ~uint64_t{0};
  // Data bytes of a record over these signals: 8 for the time, ceil(bits / 8) per signal.
  static uint32_t dataBytesOf(const BaseSignalSet& signals);
  // The signals of a record in order with their byte counts, made once per file.
  struct RecordLayout {
    std::vector<std::pair<BaseSignal*, uint32_t>> signals;
    size_t size = 0;  // the record id included
  };
  static RecordLayout layoutOf(const BaseSignalSet& signals);
  // Appends a record: record id, time, then each signal's lowest ceil(bits / 8) raw bytes
  // (all ones for a signal without a value), little-endian.
  void writeSignalRecord(uint16_t recordId, uint64_t time, const RecordLayout& layout);

  uint64_t firstChannelGroupPosition_ = 0;
  uint64_t dataBlockPosition_ = 0;
  mdf_v4_10::DTBLOCK dataBlock_;
  uint64_t dataGroupPosition_ = 0;
  mdf_v4_10::DGBLOCK dataGroup_{0, 0, 0, 0};

 private:
  std::string spill_;  // a record too large for the output buffer; its storage is kept
};
