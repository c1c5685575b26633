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

// Starts a trace file in out: its magic, the version written today and the record of its start
// time (fileTime, which the following records' times are relative to).
inline void putTraceFileStart(std::vector<uint8_t>& out, uint64_t fileTime) {
  namespace F = TraceFileFormat;
  out.insert(out.end(), F::kQdtMagic.begin(), F::kQdtMagic.end());
  const F::VersionBytes version = F::versionBytes(F::kQdtWriteVersion);
  out.insert(out.end(), version.begin(), version.end());
  uint8_t word[8];
  writeUInt64BE(word, fileTime);
  putTraceRecord(out, 0x88, 0, word, sizeof word);
}

}  // namespace benchsupport
