#pragma once

#include <cstddef>
#include <cstdint>

// Where a record of a trace source lies: its block's place in the source's chain, then its byte
// offset in that block's file; ordered as the source reads. A place past the chain's end lies
// after every record.
struct TraceRecordPlace {
  size_t block = 0;
  uint64_t offset = 0;

  static TraceRecordPlace end() { return {SIZE_MAX, 0}; }
  friend bool operator<(const TraceRecordPlace& a, const TraceRecordPlace& b) {
    return a.block != b.block ? a.block < b.block : a.offset < b.offset;
  }
  friend bool operator==(const TraceRecordPlace& a, const TraceRecordPlace& b) {
    return a.block == b.block && a.offset == b.offset;
  }
};
