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

  // The loggers of a cluster number their blocks each on its own, so two members' blocks may
  // carry one name; what must tell them apart takes the member along.
  // The member's folder of a cluster member's block: the decimal mainboard number after the
  // first "|" of its module name (up to nine digits) and "/"; empty for a block of no member.
  static std::string memberFolder(const RdbTraceBlock& block);
  // The name a download's status files and a set's list of fetched blocks give the block: its
  // effective file name, behind its member's folder for a cluster member's block
  // ("101/can0_Block00001_....qdt").
  static std::string fetchedName(const RdbTraceBlock& block);
  // In a cluster's set each member's blocks that are stored as they are lie below a folder
  // named after the member's mainboard number (as the set's fdb/, adb/ and sdb/ folders are):
  // FilePath "can0/" of member 101's block becomes "101/can0/", and the block's row says so,
  // so that every reader of the set finds it there. A block of no member (memberFolder) and
  // one that lies in its member's folder already (copied from a cluster's set) keep their place.
  static void placeInMemberFolder(RdbTraceBlock& block);
};
