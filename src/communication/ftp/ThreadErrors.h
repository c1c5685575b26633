#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "common/StdMutex.h"

// The last error of each thread on one object. Operations of one object may run on several
// threads at once (a worker refreshing the database beside a caller's request): each failure
// reaches only the thread that failed, so that no caller hands out, or clears, another
// operation's error. A thread that has none of its own (a caller that fetches the error of an
// operation it let another thread run) gets the one written last, which is then handed out
// for both.
//
// Error is a plain value whose default means "no error"; isEmpty tells when a slot holds
// nothing any more and can go.
//
// Every write gets a serial from one count shared by all these objects, so that an owner that
// keeps errors of two kinds can tell which of a thread's errors came last.
namespace threaderrors {
inline uint64_t nextSerial() {
  static std::atomic<uint64_t> serial{0};
  return ++serial;
}
}  // namespace threaderrors

template <class Error>
class ThreadErrors {
 public:
  // Threads whose errors are kept at most; beyond it the oldest go (threads long ended).
  static constexpr size_t kMaxThreads = 64;

  // Changes the calling thread's error (made empty first when it has none).
  template <class Change>
  void update(Change&& change) {
    std::lock_guard lock(mutex_);
    Slot& slot = slots_[std::this_thread::get_id()];
    change(slot.error);
    slot.serial = threaderrors::nextSerial();
    last_ = {std::this_thread::get_id(), slot.serial};
    dropEmpty(std::this_thread::get_id());
    trim();
  }
  void set(const Error& error) {
    update([&](Error& e) { e = error; });
  }

  // Whether the calling thread has an error of its own.
  bool hasOwn() const {
    std::lock_guard lock(mutex_);
    return slots_.count(std::this_thread::get_id()) != 0;
  }

  // The calling thread's error, or (unless ownOnly) the one written last when it has none;
  // left in place.
  Error peek(bool ownOnly = false) const {
    std::lock_guard lock(mutex_);
    const auto it = slots_.find(owner(ownOnly));
    return it != slots_.end() ? it->second.error : Error{};
  }

  // When the error that peek would show was written (a serial of the shared count); 0 for none.
  uint64_t serial(bool ownOnly = false) const {
    std::lock_guard lock(mutex_);
    const auto it = slots_.find(owner(ownOnly));
    return it != slots_.end() ? it->second.serial : 0;
  }

  // Changes the error that peek would show (nothing when there is none) and answers what it
  // was before; a slot left empty goes.
  template <class Change>
  Error take(Change&& change, bool ownOnly = false) {
    std::lock_guard lock(mutex_);
    const auto id = owner(ownOnly);
    const auto it = slots_.find(id);
    if (it == slots_.end()) return Error{};
    Error before = it->second.error;
    change(it->second.error);
    dropEmpty(id);
    return before;
  }
  // Hands the whole error out.
  Error take(bool ownOnly = false) {
    return take([](Error& e) { e = Error{}; }, ownOnly);
  }

 private:
  struct Slot {
    Error error{};
    uint64_t serial = 0;
  };

  // The thread whose slot the calling thread reads: its own, else the one written last.
  std::thread::id owner(bool ownOnly) const {
    const auto self = std::this_thread::get_id();
    if (ownOnly || slots_.count(self) != 0) return self;
    const auto it = slots_.find(last_.first);
    if (it != slots_.end() && it->second.serial == last_.second) return last_.first;
    return self;
  }
  void dropEmpty(std::thread::id id) {
    const auto it = slots_.find(id);
    if (it != slots_.end() && it->second.error.isEmpty()) slots_.erase(it);
  }
  void trim() {
    while (slots_.size() > kMaxThreads) {
      auto oldest = slots_.begin();
      for (auto it = slots_.begin(); it != slots_.end(); ++it)
        if (it->second.serial < oldest->second.serial) oldest = it;
      slots_.erase(oldest);
    }
  }

  mutable StdMutex mutex_;
  std::map<std::thread::id, Slot> slots_;
  // The slot written last (thread and serial), for threads without a slot of their own.
  std::pair<std::thread::id, uint64_t> last_{};
};
