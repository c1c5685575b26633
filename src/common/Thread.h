#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Minimal thread base: a derived class supplies threadCode(), start() runs it on a new
// thread and join() waits for it. Derived classes keep their own stop flag and must stop
// and join in their own destructor, before this base is destroyed.
//
// join() and the destructor wait for every body that start() began, also for one that kill()
// forgot, so that no body goes on reading an object that is gone. Only a detached body is
// not waited for: whoever detaches it makes sure it no longer touches the object.
class Thread {
 public:
  Thread() = default;
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // The stack size of the threads start() makes from now on; 0 (the default) for the system's.
  void setStackSize(size_t bytes) { stackSize_ = bytes; }
  // 0 on success, otherwise the error number of the thread creation.
  int start();
  // Waits for the thread, and for every body forgotten by kill(); 0 at once when there is
  // none. Always empties the handle.
  int join();
  bool isStarted() const { return started_; }
  int detach();
  int cancel();
  // Forgets the thread without waiting (isStarted() is false afterwards) and returns 0. The
  // body cannot be ended from outside: it runs on until its flag stops it, and the owner's
  // usual stop (clear the flag, then join) still waits for it to leave the object.
  int kill();

 protected:
  virtual void threadCode() = 0;

 private:
  static void* entry(void* self);

  pthread_t handle_{};
  size_t stackSize_ = 0;
  bool started_ = false;
  bool detached_ = false;
  // Bodies forgotten by kill() that have not been joined yet.
  std::vector<pthread_t> killed_;
};

// Suspends the calling thread for at least `ms` milliseconds of the clock in force;
// 0 gives up the rest of the time slice. Returns 0.
int sleepMs(int32_t ms);
