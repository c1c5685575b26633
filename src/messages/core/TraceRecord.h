#pragma once

// Layout of one trace record (all fields big-endian), offsets from the length word:
//   -2  2  sync word 0x55AA, only where the carrier frames records on a byte stream
//           (protocol bus link, UDP datagrams, messages packed in a container)
//    0  2  length: the bytes after the length word, 12 + payload size (at most 65535)
//    2  2  message ID (msgid_t)
//    4  2  flag word: the logger's, carried unchanged; 0 in records we create
//    6  8  time stamp: microseconds since 1970-01-01 00:00:00 UTC
//   14  n  payload, laid out by message ID
// Trace files store records without the sync word.

#include <cstddef>
#include <cstdint>

#include "messages/core/BigEndian.h"

constexpr uint16_t kRecordSyncWord = 0x55AA;
constexpr size_t kRecordSyncBytes = 2;
constexpr size_t kRecordHeaderBytes = 14;
// The length word's value of a record without payload.
constexpr uint32_t kRecordHeaderLength = 12;
constexpr uint32_t kMaxRecordLength = 65535;
constexpr uint32_t kMaxRecordPayload = kMaxRecordLength - kRecordHeaderLength;

// The length word; the caller guarantees 2 bytes.
inline uint16_t readRecordLength(const uint8_t* record) { return readUInt16BE(record); }
// The time stamp; the caller guarantees 14 bytes.
inline uint64_t readRecordTimeStamp(const uint8_t* record) { return readUInt64BE(record + 6); }

// The record-layout version. Only version 1 (this layout) exists.
uint8_t getMessageBaseVersion();
// Version 1 is accepted and changes nothing. Any other version is refused: an "[ERROR]" line on
// standard error and false; the process carries on with version 1.
bool setMessageBaseVersion(uint8_t version);

// The name under which the client and the trace-file code know setMessageBaseVersion.
inline bool setQDTraceVersion(uint8_t version) { return setMessageBaseVersion(version); }
