#pragma once

#include <cstdint>
#include <set>
#include <string>

class RdbTraceBlock;

// What the post-processing of trace blocks (NML sorting, recovery) shares when it describes a
// file it wrote: the names it gives it, the per-bus channel columns, and the check that the
// folder and name a logger's database gives a block stay below the data folder.
class TraceBlockNaming {
 public:
  // "YYYYMMDD_hhmmss" of the UTC second of a time in µs; "MAX_TIME" for the all-ones value.
  static std::string utcTimeText(uint64_t micros);
  // The block's per-bus channel columns (CAN_CANextData to MIIData) from channel keys: the
  // channel numbers of each bus in ascending order joined by ",", MOST sub-channels by name
  // ("Ctr", "Async"/"MDP", "Sync"/"MEP"); "n/a" for a bus without channels.
  static void setChannelColumns(RdbTraceBlock& block, const std::set<int64_t>& keys);
  // The block's FilePath + FileName as a relative path without "..": the logger's rows are
  // outside input and must not name files elsewhere. The reason goes to `reason` on refusal.
  static bool isSafeBlockFile(const RdbTraceBlock& block, std::string& reason);
  // A name that stands for one file right in a folder: no separator, not "." or "..".
  static bool isPlainFileName(const std::string& name);
};
