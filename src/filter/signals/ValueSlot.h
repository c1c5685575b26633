#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A signal's value record: 72 bytes in host byte order, laid out so that another process can
// map it from shared memory and read it field by field.
//   0  size       always 72
//   8  name       signal name, at most 31 characters, NUL-terminated (byte 39 always 0)
//  40  valid      1 after a write, 0 before the first write and after a reset
//  48  mutex      handle of the record's mutex in shared-memory mode: the byte offset of the
//                 process-shared mutex from the start of the record; 0 for a private record
//  56  raw        the decoded bits (sign-extended for signed signals), a float's bits in the
//                 low 32 bits, or a double's bits
//  64  timestamp  time of the last write, microseconds since 1970-01-01 UTC
struct signalValueRecord_t {
  uint64_t size;
  char name[32];
  uint8_t valid;
  uint8_t padding[7];
  uint64_t mutex;
  uint64_t raw;
  uint64_t timestamp;
};

static_assert(sizeof(signalValueRecord_t) == 72, "the value record is a shared format");
static_assert(offsetof(signalValueRecord_t, name) == 8);
static_assert(offsetof(signalValueRecord_t, valid) == 40);
static_assert(offsetof(signalValueRecord_t, mutex) == 48);
static_assert(offsetof(signalValueRecord_t, raw) == 56);
static_assert(offsetof(signalValueRecord_t, timestamp) == 64);

inline constexpr uint64_t kSignalValueRecordSize = sizeof(signalValueRecord_t);
// What a record holds before its first write: patterns that stand out in a memory dump.
inline constexpr uint64_t kSignalValueInitialRaw = 0xAAAAAAAAu;
inline constexpr uint64_t kSignalValueInitialTimestamp = 0x55555555u;
inline constexpr size_t kSignalValueNameLength = 31;

// Fills a new record: size, the name cut to 31 characters, invalid, the initial patterns. The
// mutex handle is left as it is (the shared segment sets it before).
void initSignalValueRecord(signalValueRecord_t& record, const std::string& name);
