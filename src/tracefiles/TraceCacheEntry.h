#pragma once

#include "messages/core/MemoryCache.h"
#include "rdb/RdbTraceBlock.h"
#include "tracefiles/QdtFileCache.h"

// One whole trace file in memory and the reader over it: what a trace source reads while its
// loader thread fills the other one. A loader holds the reader's lock for its whole run; the
// source takes it once to wait for the complete file, and then has the entry to itself until
// it starts the next loader for it.
class TraceCacheEntry {
 public:
  TraceCacheEntry() : reader(bytes) {}
  TraceCacheEntry(const TraceCacheEntry&) = delete;
  TraceCacheEntry& operator=(const TraceCacheEntry&) = delete;

  MemoryCache bytes;
  QdtFileCache reader;
  // The chain's block whose file this entry holds (set by its loader); null before.
  const RdbTraceBlock* block = nullptr;
  // The file loaded and its header was read: only such files count as processed.
  bool loaded = false;
};
