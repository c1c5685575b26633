#pragma once

#include <cstdint>

class MemoryCache;
class RdbTraceBlock;

// Checks and corrections of a file downloaded from a logger's LSS store while it is still in
// memory. Such a file may carry a file time of 0, and it ends with an end-of-file record
// whose checksum covers the whole file:
//
//   end-of-file record, 18 bytes: length 16, ID 0xFF, flag word (0 as the logger writes it,
//     1 once we recomputed the checksum), time stamp, checksum (big-endian)
//   file-time record, 22 bytes: length 20, ID 0x88, flag word (1 once we set the time),
//     time stamp, file time
//
// The checksum is the sum modulo 2^32 of the file taken as little-endian 32-bit words from
// its first byte, over every byte but the last 4 (the stored checksum); a last short word is
// filled up with zero bytes. Words follow the byte stream, not the cache's chunks.
//
// Every position here is a logical offset into the whole cache, checked against its size, so
// a record that straddles two chunks is read and rewritten like any other and a file shorter
// than a record is simply "not found". No state, no locks; nothing throws on bad data.
class LSSFileFunctions {
 public:
  // Results of checkDownloadedFile.
  static constexpr int32_t kPassed = 0;
  static constexpr int32_t kNotLss = 1;
  static constexpr int32_t kRingBufferOverwritten = 2;
  static constexpr int32_t kChecksumMismatch = 3;

  // In this order: not an LSS block (FilePath not beginning with "lss") -> 1; overwritten by
  // the ring buffer -> 2; checksum wrong -> 3 (a warning is logged); else the file time is set
  // when it was 0, with the checksum brought up to date, and 0. The checksum is tested on the
  // file as downloaded, before anything is changed.
  static int32_t checkDownloadedFile(const RdbTraceBlock& block, MemoryCache& cache);

  // True when the file's first record lies after the block's recorded end (absolute time with
  // the block's cluster offset): the logger has overwritten the file since it described it.
  static bool isRingBufferOverwritten(const MemoryCache& cache, const RdbTraceBlock& block);
  // True for a block that is not an LSS block, else whether the computed and stored checksums
  // agree (a file without an end-of-file record is compared against 0xFFFFFFFF).
  static bool validateChecksum(const MemoryCache& cache, const RdbTraceBlock& block);
  // Sets a file-time record of 0 (among the leading records) from the block's start time and
  // marks it with flag word 1. True when the record was changed.
  static bool fixFileTime(MemoryCache& cache, const RdbTraceBlock& block);
  // The computed checksum; storedChecksum receives the end-of-file record's checksum when the
  // file ends with one (flag word 0 or 1) and keeps its value otherwise.
  static uint32_t calculateChecksum(const MemoryCache& cache, uint32_t& storedChecksum);
  // Rewrites an end-of-file record of flag word 0 with flag word 1 and the checksum of the
  // file as it now is. True when it was rewritten; a record already at flag word 1, or none,
  // leaves the file unchanged.
  static bool updateEofChecksum(MemoryCache& cache);
};
