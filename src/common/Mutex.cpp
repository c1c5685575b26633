#include "common/Mutex.h"

#include <system_error>

// The member's own type tells the thread checker when the lock begins and ends.
Mutex::Mutex() = default;

Mutex::~Mutex() = default;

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
