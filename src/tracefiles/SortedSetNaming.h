#pragma once

#include <cstdint>
#include <string>

class ChannelMapping;
class RdbTraceBlock;

// Names of the files of a sorted data set: the trace files it writes, and the camera files of
// other loggers it stores unchanged under the client's camera numbers.
class SortedSetNaming {
 public:
  // "krnx" + prefix + "_Block" + block number (at least five digits) + "_" + UTC text of the
  // first + "_" + UTC text of the last time + ".qdt": the name before toLocalTimeFileName.
  static std::string firstFileName(const std::string& prefix, uint64_t blockNumber, uint64_t firstTime,
                                   uint64_t lastTime);

  // The block's FileName with its two times in the block's time zone (the host's for an empty
  // zone text) and its extension turned into "_[" + start offset + end offset + "].x" + the
  // old extension, each offset the signed minutes UTC minus local time ("-60", "+0", "+300").
  // A name that has the offsets already comes back as it is; one that has no room for the
  // times (no "." or too few "_") gives the empty text.
  static std::string toLocalTimeFileName(const RdbTraceBlock& block);

  // The camera number is the whole run of digits after the first "_Cam" of a name. The name
  // with that number raised by offset - 1 (a cluster member's first camera number); the
  // name as it is when it has no "_Cam" followed by a digit.
  static std::string shiftCameraNumber(const std::string& name, int64_t offset);
  // The name with its camera number replaced by the client's number for it in the logger's
  // camera mapping; the name as it is when the mapping has none for it.
  static std::string mapCameraNumber(const std::string& name, const ChannelMapping& mapping);
};
