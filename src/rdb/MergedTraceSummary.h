#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "rdb/RdbTraceBlock.h"
#include "rdb/RdbTraceSummary.h"

// The trace summary of one start-up of a logger cluster, built from the trace blocks of all
// members when their databases are merged. Per data column it collects the distinct values
// that each member's blocks carry and renders them as "1|a, b; 3|a; ".
//
// Use per start-up: reset (the constructor does the first), set StartUpDbIdLink, addTraceBlock
// for every block of the start-up, build; reset again before the next start-up. Values added
// since the last reset all go into the next build.
class MergedTraceSummary : public RdbTraceSummary {
 public:
  MergedTraceSummary();

  // StartUpDbIdLink 0, Valid 1, both sizes 0, every data column "n/a", nothing collected.
  void reset();
  // Adds the block's sizes (AllDataFileSize by DataFileSize, AllDataSize by DataSize) and the
  // values of its nineteen merged columns under its member number.
  void addTraceBlock(const RdbTraceBlock& block);
  // Renders the collected values into the merged columns (ApixData is not merged and keeps
  // "n/a") and returns a copy of the summary record.
  RdbTraceSummary build();

  // The number after the first "|" of a module name (blanks skipped, optional sign, digits up
  // to the first other character, 0 without digits, held to the 32-bit range); -1 without "|".
  static int32_t memberNumberOf(const std::string& moduleName);

  // The distinct values of one column, per member number.
  using MemberValues = std::map<int32_t, std::set<std::string>>;
  // Adds the comma-separated values of a column text under the member ("" and "n/a" add nothing).
  static void addValues(const std::string& text, int32_t member, MemberValues& values);
  // "member|v1, v2; " for each member in ascending order; "" without members.
  static std::string formatValues(const MemberValues& values);

  static constexpr size_t kMergedColumnCount = 19;

 private:
  std::array<MemberValues, kMergedColumnCount> values_;
};
