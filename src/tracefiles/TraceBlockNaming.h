#pragma once

#include <cstdint>
#include <string>

class RdbTraceBlock;

// What the post-processing of trace blocks (NML sorting, recovery) shares when it describes a
// file it wrote: the names it gives it, and the check that the folder and name a logger's
// database gives a block stay below the data folder. Its channel columns come from
// TraceBlockChannelSummary.
class TraceBlockNaming {
 public:
  // "YYYYMMDD_hhmmss" of the UTC second of a time in µs; "MAX_TIME" for the all-ones value.
  static std::string utcTimeText(uint64_t micros);
  // The block's FilePath + FileName as a relative path without "..": the logger's rows are
  // outside input and must not name files elsewhere. The reason goes to `reason` on refusal.
  static bool isSafeBlockFile(const RdbTraceBlock& block, std::string& reason);
  // A name that stands for one file right in a folder: no separator, not "." or "..".
  static bool isPlainFileName(const std::string& name);
};
