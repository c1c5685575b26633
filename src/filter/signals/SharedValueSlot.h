#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "filter/signals/ValueSlot.h"

// A value record in a POSIX shared-memory segment, for readers in other processes.
//
// Segment layout: the 72-byte record at offset 0, then a process-shared, robust pthread mutex
// at offset 72; the record's mutex field holds that offset, so a reader that maps the segment
// finds the lock without knowing this class. Segments are named "/krnx-sig-<pid>-<n>" (n counts
// the segments of this process), created with mode 0600 and O_EXCL, and unlinked when their
// creator is destroyed; a process that maps one by name keeps its mapping until it lets go.
//
// The robust mutex makes a holder that died mid-write visible to the next locker (EOWNERDEAD)
// instead of leaving every later writer blocked.
class SharedValueSlot {
 public:
  SharedValueSlot(const SharedValueSlot&) = delete;
  SharedValueSlot& operator=(const SharedValueSlot&) = delete;
  ~SharedValueSlot();

  // A new segment with an initialised mutex (the record itself is left zeroed). Null with the
  // reason in error when the system refuses.
  static std::unique_ptr<SharedValueSlot> create(std::string& error);
  // Maps an existing segment by its name. Null with the reason in error when it is missing,
  // too small or not a value record.
  static std::unique_ptr<SharedValueSlot> open(const std::string& name, std::string& error);

  signalValueRecord_t* record() const { return record_; }
  const std::string& name() const { return name_; }
  // The segment's number within this process (the n of its name); -1 for an opened segment.
  int32_t id() const { return id_; }

  // 0 when the caller now holds the mutex. EOWNERDEAD: held, but the previous holder died
  // while holding it (the mutex is made consistent again). Any other code: not held.
  int lock();
  int unlock();

  // Removes the segments of this naming that belong to processes which no longer exist. Run
  // once before the first segment of a process is made.
  static void removeLeftovers();

 private:
  SharedValueSlot(std::string name, int32_t id, void* base, bool owner);

  std::string name_;
  int32_t id_;
  void* base_;
  signalValueRecord_t* record_;
  bool owner_;
};
