#pragma once

#include <string>

class RdbTraceBlock;

// The name under which a block fetched from a connected logger is stored in an offline data
// set: the logger's name "HEAD_BlockN<sep>START_END.ext" (times in UTC, sep "_", or "-" for
// complex-filter modules) becomes "HEAD_BlockN<sep>LOCALSTART_LOCALEND_[SSSEEE].ext", the local
// times in the block's zone and each offset the sign and the minutes (three or more upper-case
// hexadecimal digits) by which UTC differs from that local time; "----" for a time that cannot
// be converted. Any other name comes back unchanged.
class BlockOutputName {
 public:
  static std::string of(const RdbTraceBlock& block);
};
