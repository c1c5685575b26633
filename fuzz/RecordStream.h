#pragma once

#include <cstddef>
#include <cstdint>

#include "messages/core/BigEndian.h"

// The record targets' input: a stream of records after a first byte whose bit 0 says that each
// record is preceded by the sync word (as streamed) rather than not (as in trace files). Each
// record runs for its length word plus two bytes, or to the end of the input; a missing sync
// word ends the stream. take(record, size) is called for each, the sync word left off.
template <class Take>
void forEachFramedRecord(const uint8_t* data, size_t size, Take&& take) {
  if (size == 0) return;
  const bool withSync = (data[0] & 1) != 0;
  size_t pos = 1;
  while (pos < size) {
    if (withSync) {
      if (size - pos < 2 || readUInt16BE(data + pos) != 0x55AA) break;
      pos += 2;
    }
    const size_t available = size - pos;
    size_t n = available;
    if (available >= 2) {
      const size_t extent = static_cast<size_t>(readUInt16BE(data + pos)) + 2;
      if (extent < n) n = extent;
    }
    take(data + pos, n);
    pos += n;
  }
}
