#include "busdb/model/ParseResultDisposer.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "common/Thread.h"

namespace KRNXClientParser {

namespace parseresultdisposer_detail {

// One thread for the whole process, started with the first result and kept (see the header).
class Disposal : public Thread {
 public:
  ~Disposal() override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    join();
  }

  // Waits for the result before, then hands this one to the thread (or frees it here).
  void hand(std::unique_ptr<ParseResult> result) {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return !pending_; });
    if (!isStarted() && (stop_ || start() != 0)) {
      lock.unlock();
      result.reset();
      return;
    }
    pending_ = std::move(result);
    lock.unlock();
    wake_.notify_one();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return !pending_; });
  }

 protected:
  void threadCode() override {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || pending_; });
      if (!pending_) return;
      // Freed outside the lock; pending_ stays set until it is gone, so that waiters wait.
      ParseResult* result = pending_.get();
      lock.unlock();
      delete result;
      lock.lock();
      pending_.release();
      idle_.notify_all();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;  // a result handed over, or the end
  std::condition_variable idle_;  // the result freed
  std::unique_ptr<ParseResult> pending_;
  bool stop_ = false;
};

Disposal& disposal() {
  static Disposal instance;
  return instance;
}

}  // namespace parseresultdisposer_detail

using parseresultdisposer_detail::disposal;

void ParseResultDisposer::dispose(std::unique_ptr<ParseResult> result) {
  if (result) disposal().hand(std::move(result));
}

void ParseResultDisposer::waitIdle() { disposal().wait(); }

}  // namespace KRNXClientParser
