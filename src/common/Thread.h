#pragma once

#include <pthread.h>

#include <cstdint>

// Minimal thread base: a derived class supplies threadCode(), start() runs it on a new
// thread and join() waits for it. Derived classes keep their own stop flag and must stop
// and join in their own destructor, before this base is destroyed.
class Thread {
 public:
  Thread() = default;
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // 0 on success, otherwise the error number of the thread creation.
  int start();
  // Waits for the thread; 0 at once when none was started. Always empties the handle.
  int join();
  bool isStarted() const { return started_; }
  int detach();
  int cancel();
  // Forgets the thread without waiting; it is detached and finishes on its own. The owner
  // still has to stop the body (through its flag) before the object goes away.
  int kill();

 protected:
  virtual void threadCode() = 0;

 private:
  static void* entry(void* self);

  pthread_t handle_{};
  bool started_ = false;
  bool detached_ = false;
};

// Suspends the calling thread for at least `ms` milliseconds of the clock in force;
// 0 gives up the rest of the time slice. Returns 0.
int sleepMs(int32_t ms);
