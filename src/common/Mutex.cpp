#include "common/Mutex.h"

#include <pthread.h>

#include <system_error>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

Mutex::Mutex() {
#if defined(__SANITIZE_THREAD__)
  // The same from the other side: a std::mutex that lived here before (on an earlier stack
  // frame) ended unannounced, and its lock orders would be taken for this one's. Whatever the
  // checker remembers of this address belongs to no live lock.
  __tsan_mutex_destroy(mutex_.native_handle(), 0);
#endif
}

Mutex::~Mutex() {
#if defined(__SANITIZE_THREAD__)
  // std::mutex ends without a word to the thread checker, which then takes a later lock at the
  // same address for this one and reports lock orders that never existed. Destroying an
  // unlocked mutex that is not used again is allowed and changes nothing else.
  ::pthread_mutex_destroy(mutex_.native_handle());
#endif
}

int Mutex::lock() {
  try {
    mutex_.lock();
    return 0;
  } catch (const std::system_error& e) {
    return e.code().value();
  }
}

int Mutex::unlock() {
  mutex_.unlock();
  return 0;
}

bool Mutex::tryLock() { return mutex_.try_lock(); }
