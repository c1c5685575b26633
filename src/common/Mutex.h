#pragma once

#include "common/StdMutex.h"

// Plain, non-recursive mutex embedded by the classes that guard their own state.
// lock/unlock return 0 on success or an error number, as the threads interface does.
class Mutex {
 public:
  Mutex();
  virtual ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  int lock();
  int unlock();
  // True when the caller now holds the mutex; false at once when another holder has it.
  bool tryLock();

 private:
  StdMutex mutex_;
};

// Holds a Mutex for the lifetime of the guard.
class MutexLocker {
 public:
  explicit MutexLocker(Mutex& m) : mutex_(m) { mutex_.lock(); }
  ~MutexLocker() { mutex_.unlock(); }
  MutexLocker(const MutexLocker&) = delete;
  MutexLocker& operator=(const MutexLocker&) = delete;

 private:
  Mutex& mutex_;
};
