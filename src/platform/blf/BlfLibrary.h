#pragma once

#include <cstdint>
#include <string>

#include "platform/blf/BlfObjects.h"

// Writing BLF (binary logging) files.
//
// Call order: BLCreateFile -> BLSetApplication, BLSetWriteOptions, BLSetMeasurementStartTime
// (any order, before or between objects) -> BLWriteObject for every object, BLFlushFileBuffers
// whenever the caller wants the file on disk to be readable so far -> BLCloseHandle.
//
// The file is written under a temporary name beside the target ("<target>.XXXXXX") and renamed
// to the target by BLCloseHandle once everything reached the disk; a failed file is removed, so
// no half-written file ever carries the final name. After the first failure (a full disk, say)
// every call on the handle fails, BLCloseHandle removes the file and reports failure, and
// lastError() says what went wrong.
//
// Calls return non-zero for success and 0 for failure. A handle is a number, not an address:
// a closed, invalid or unknown handle makes every call fail cleanly, a second close included.
// One file may be written by one thread at a time; different files may be written by different
// threads. Each file compresses its containers on worker threads of its own and writes them in
// order from the calling thread (setCompressionThreads).

namespace blf {

struct HandleTag;
using Handle = HandleTag*;

// The handle BLCreateFile returns on failure: all bits set.
inline Handle invalidHandle() { return reinterpret_cast<Handle>(~uintptr_t{0}); }

// Access mode of BLCreateFile: writing is all this library does.
inline constexpr uint32_t kGenericWrite = 0x40000000;

// Calendar time of the measurement start, as the file header stores it.
struct SystemTime {
  uint16_t year = 0;
  uint16_t month = 0;      // 1 to 12
  uint16_t dayOfWeek = 0;  // 0 Sunday
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
};
static_assert(sizeof(SystemTime) == 16);

// Objects go into containers of this many uncompressed bytes; an object that does not fit
// continues in the next container.
inline constexpr uint32_t kContainerSize = 128 * 1024;

Handle BLCreateFile(const char* path, uint32_t access);
// Application id and version stored in the file header.
int BLSetApplication(Handle handle, uint8_t id, uint8_t major, uint8_t minor, uint8_t build);
// zlib level 0 (containers stored as they are) to 9; reserved must be 0. Applies to the
// containers written after the call.
int BLSetWriteOptions(Handle handle, uint32_t compressionLevel, uint32_t reserved);
int BLSetMeasurementStartTime(Handle handle, const SystemTime* start);
// Copies the object, variable data included, before it returns. Refuses objects of unknown
// types, with a wrong signature or header, a size smaller than their struct, or variable data
// without a buffer.
int BLWriteObject(Handle handle, const ObjectHeaderBase* object);
// Writes the objects taken so far as a container and brings the header's statistics up to
// date, so the file on disk can be read up to here. flags 1 and 2 are accepted alike.
int BLFlushFileBuffers(Handle handle, uint32_t flags);
// Writes what is pending and the final header, syncs and renames the file to its target.
// The handle is gone afterwards, whatever the result.
int BLCloseHandle(Handle handle);

// The failure of the most recent failing call on this thread, naming the file and the cause;
// empty while none failed.
std::string lastError();
// Bytes handed to the file so far: what it holds under its temporary name, the containers
// still in compression and the open one counted as they would be stored uncompressed (see
// BlfFileWriter::sizeSoFar); 0 for an unknown handle.
uint64_t currentFileSize(Handle handle);
// Threads that compress the file's containers (1: the calling thread; default: up to 4, no
// more than the machine's processors); 1 to 16, before the first object. Non-zero for success.
int setCompressionThreads(Handle handle, uint32_t threads);

}  // namespace blf
