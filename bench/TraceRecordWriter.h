#pragma once

// Records of trace files for the sets the benchmarks write in their set-up.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "messages/core/BigEndian.h"
#include "tracefiles/TraceFileFormat.h"

namespace benchsupport {

// Appends one record: length word, record id, header word 0, time relative to the file's
// start, then the n payload bytes.
inline void putTraceRecord(std::vector<uint8_t>& out, uint16_t id, uint64_t relTime, const uint8_t* payload,
                           size_t n) {
  namespace F = TraceFileFormat;
  const size_t at = out.size();
  out.resize(at + F::kRecordHeaderSize + n);
  writeUInt16BE(&out[at], static_cast<uint16_t>(F::kRecordMinLengthWord + n));
  writeUInt16BE(&out[at + 2], id);
  writeUInt16BE(&out[at + 4], 0);
  writeUInt64BE(&out[at + 6], relTime);
  if (n > 0) std::memcpy(&out[at + F::kRecordHeaderSize], payload, n);
}

}  // namespace benchsupport
