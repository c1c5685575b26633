#include "common/Thread.h"

#include "platform/Clock.h"

#include <cerrno>

Thread::~Thread() {
  if (started_ || !killed_.empty()) join();
}

void* Thread::entry(void* self) {
  static_cast<Thread*>(self)->threadCode();
  return nullptr;
}

int Thread::start() {
  pthread_attr_t attributes;
  int rc = pthread_attr_init(&attributes);
  if (rc != 0) return rc;
  if (stackSize_ > 0) rc = pthread_attr_setstacksize(&attributes, stackSize_);
  if (rc == 0) rc = pthread_create(&handle_, &attributes, &Thread::entry, this);
  pthread_attr_destroy(&attributes);
  started_ = (rc == 0);
  detached_ = false;
  return rc;
}

int Thread::join() {
  int rc = 0;
  if (started_) {
    // A detached thread cannot be joined; report it as the threads interface would.
    rc = detached_ ? EINVAL : pthread_join(handle_, nullptr);
    started_ = false;
    detached_ = false;
  }
  for (pthread_t killed : killed_) pthread_join(killed, nullptr);
  killed_.clear();
  return rc;
}

int Thread::detach() {
  if (!started_ || detached_) return 0;
  int rc = pthread_detach(handle_);
  if (rc == 0) detached_ = true;
  return rc;
}

int Thread::cancel() {
  if (!started_) return 0;
  return pthread_cancel(handle_);
}

int Thread::kill() {
  if (!started_) return 0;
  // A termination signal sent to one thread ends the whole process on this platform, and
  // cancelling a body in the middle of C++ code is no better; the body is left to finish on
  // its own. It is kept joinable: detaching it would let the owner destroy the object while
  // the body still reads its members.
  if (!detached_) killed_.push_back(handle_);
  started_ = false;
  detached_ = false;
  return 0;
}

int sleepMs(int32_t ms) {
  platform::sleepFor(std::chrono::milliseconds(ms < 0 ? 0 : ms));
  return 0;
}
