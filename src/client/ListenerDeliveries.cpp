#include "client/ListenerDeliveries.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "common/StdMutex.h"

namespace ListenerDeliveries {

namespace detail {
Counter active[2];
std::atomic<uint64_t> epoch{0};
std::atomic<bool> attention{false};
}  // namespace detail

namespace {

using Actions = std::vector<std::function<void()>>;

// The grace-period bookkeeping. Its mutex is held only for that bookkeeping: never while a
// listener runs, never while a retired action runs, never while synchronize waits.
class GracePeriods {
 public:
  void retire(std::function<void()> action) {
    Actions due;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      pending_.push_back(std::move(action));
      advance(due);
    }
    run(due);
  }

  void synchronize() {
    Actions due;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // A period that has already moved the epoch on may miss deliveries that began since:
      // only the next one to start covers everything begun before now.
      const uint64_t target = started_ + 1;
      wanted_ = std::max(wanted_, target);
      advance(due);
      while (completed_ < target) {
        done_.wait(lock);
        advance(due);
      }
      updateAttention();
    }
    run(due);
  }

  void help() {
    Actions due;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      advance(due);
    }
    run(due);
  }

 private:
  // Moves the grace periods on as far as the counters allow, without waiting; collects what
  // became free to run.
  void advance(Actions& due) {
    // Raised before the counters are read: a delivery that ends after the reads below then
    // sees it and helps, so a period never waits for an end that nobody reports.
    detail::attention.store(true, std::memory_order_seq_cst);
    for (;;) {
      if (!draining_) {
        if (pending_.empty() && completed_ >= wanted_) break;
        const uint64_t e = detail::epoch.load(std::memory_order_relaxed);
        // Deliveries that read an epoch before the last move count on the other parity; they
        // must have ended before that parity is used again.
        if (detail::active[(e + 1) & 1].value.load(std::memory_order_seq_cst) != 0) break;
        detail::epoch.store(e + 1, std::memory_order_seq_cst);
        drainingParity_ = static_cast<uint32_t>(e & 1);
        draining_ = true;
        ++started_;
        inPeriod_.insert(inPeriod_.end(), std::make_move_iterator(pending_.begin()),
                         std::make_move_iterator(pending_.end()));
        pending_.clear();
      }
      if (detail::active[drainingParity_].value.load(std::memory_order_seq_cst) != 0) break;
      draining_ = false;
      completed_ = started_;
      due.insert(due.end(), std::make_move_iterator(inPeriod_.begin()), std::make_move_iterator(inPeriod_.end()));
      inPeriod_.clear();
      done_.notify_all();
    }
    updateAttention();
  }

  void updateAttention() {
    detail::attention.store(draining_ || !pending_.empty() || completed_ < wanted_, std::memory_order_seq_cst);
  }

  static void run(Actions& due) {
    for (auto& action : due) action();
  }

  StdMutex mutex_;
  std::condition_variable done_;
  Actions pending_;   // retired, waiting for a period to start
  Actions inPeriod_;  // retired before the running period started
  bool draining_ = false;
  uint32_t drainingParity_ = 0;
  uint64_t started_ = 0;
  uint64_t completed_ = 0;
  uint64_t wanted_ = 0;  // the period that the latest synchronize waits for
};

// Never destroyed: deliveries and retired actions may still come from threads that outlive
// static destruction.
GracePeriods& periods() {
  static GracePeriods* instance = new GracePeriods;
  return *instance;
}

}  // namespace

void detail::helpGracePeriod() { periods().help(); }

void retire(std::function<void()> action) {
  if (action) periods().retire(std::move(action));
}

bool synchronize() {
  if (insideDelivery()) return false;
  periods().synchronize();
  return true;
}

}  // namespace ListenerDeliveries
