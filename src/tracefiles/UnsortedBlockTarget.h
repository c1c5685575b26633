#pragma once

#include <cstdint>
#include <string>

class DownloadParameter;
class RdbTraceBlock;

// Where an unsorted offline data set stores one trace block, and the size rules of its zip
// parts. A block is stored as "data/" + its folder + its file name, both taken from the
// logger's database: outside input, so a name that would leave the set's data folder is
// refused here, before it becomes a path or a zip entry name.
class UnsortedBlockTarget {
 public:
  // Free space a zip set needs before it starts an entry.
  static constexpr uint64_t kMinFreeBytesBeforeZipEntry = 0xC00000;  // 12 MiB
  // Free space a download listener asks for after a write failed.
  static constexpr uint64_t kRequiredBytesAfterWriteFailure = 0xA00000;  // 10 MiB
  // Compressed files (zip, gz, mpeg4, jpeg) barely shrink: one must start below this position
  // of the part, so that a part stays clear of the 32-bit zip limits.
  static constexpr uint64_t kCompressedEntryPartLimit = 0xF3333300;

  // "data/" + FilePath + FileName with "/" separators ("." parts dropped); false, with the
  // reason, for an absolute path, "..", a missing or separated file name or a NUL byte.
  static bool entryName(const RdbTraceBlock& block, std::string& name, std::string& reason);
  // A downloaded block found by the logger's repair keeps its place among the LSS blocks:
  // FilePath "logic_repaired/" becomes "lss/".
  static void mapDownloadedFolder(RdbTraceBlock& block);
  // Backup copies of the logger's sorter are stored but not listed in the set's database.
  static bool isListedInDatabase(const RdbTraceBlock& block);
  // Whether a block goes into the list of downloaded files when it is copied from a local
  // image (sorted copies of the logger's sorter do not).
  static bool isListedAfterLocalCopy(const RdbTraceBlock& block);
  // The name log lines show: FileName for sorted copies, else the effective file name.
  static std::string shownName(const RdbTraceBlock& block);
  // The text an error entry of a failed download carries: for an LSS block its place on the
  // logger and its file ID, else what was fetched.
  static std::string errorText(const DownloadParameter& parameter);

  // Whether an entry of that name and size may still go into the part at this position:
  // always, unless its name marks a compressed type (case ignored).
  static bool fitsIntoZipPart(const std::string& name, uint64_t size, uint64_t partPosition);
  // A part is full once its position reaches the maximum.
  static bool isZipPartFull(uint64_t partPosition, uint64_t maxPartSize) { return partPosition >= maxPartSize; }
};
