#pragma once

#include <mutex>

// std::mutex and std::recursive_mutex that tell the thread checker (ThreadSanitizer builds)
// when they begin and end; in every other respect they are the standard types, so
// std::lock_guard, std::scoped_lock, std::unique_lock<std::mutex> and std::condition_variable
// work with them as before.
//
// Why: the standard types end without a word to the checker. A lock made later at the same
// address (the next object on the same stack frame or heap block) is then taken for the one
// that ended, inherits its lock orders, and the checker reports deadlocks between locks that
// never lived at the same time. Every mutex that is a member of an object uses these; a
// function-local or namespace-scope static, never reused at its address, may stay standard.
//
// A condition-variable wait needs std::unique_lock<std::mutex> spelt out: deduction from a
// member of these types names the derived type, which std::condition_variable does not take.

namespace lockcheck {

#if defined(__SANITIZE_THREAD__)
// Whatever the checker remembers of a lock at this system mutex's address belongs to no live
// lock: called as a new one is made there.
void forgetEarlierLock(void* nativeHandle) noexcept;
// The lock at this address ends (it must be unlocked and is not used again).
void announceEnd(void* nativeHandle) noexcept;
#else
inline void forgetEarlierLock(void*) noexcept {}
inline void announceEnd(void*) noexcept {}
#endif

}  // namespace lockcheck

class StdMutex : public std::mutex {
 public:
  StdMutex() noexcept { lockcheck::forgetEarlierLock(native_handle()); }
  ~StdMutex() { lockcheck::announceEnd(native_handle()); }
  StdMutex(const StdMutex&) = delete;
  StdMutex& operator=(const StdMutex&) = delete;
};

class StdRecursiveMutex : public std::recursive_mutex {
 public:
  StdRecursiveMutex() noexcept { lockcheck::forgetEarlierLock(native_handle()); }
  ~StdRecursiveMutex() { lockcheck::announceEnd(native_handle()); }
  StdRecursiveMutex(const StdRecursiveMutex&) = delete;
  StdRecursiveMutex& operator=(const StdRecursiveMutex&) = delete;
};
