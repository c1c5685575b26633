#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

// Listener containers call their listeners outside every lock, so that a listener may call back
// into the client and add or remove listeners, itself included. What a running delivery may
// still be reading (a listener list that was replaced, the entry of a removed listener, an
// adapter that was unregistered) is therefore freed only after a grace period: once every
// delivery that had begun before it was retired has ended.
//
// A delivery announces itself on one of two counters, chosen by the parity of an epoch; that is
// its whole cost (one atomic add when it starts and one when it ends, no lock, no allocation).
// A grace period waits for the counter of the other parity to drain (deliveries that read an
// old epoch late), moves the epoch on and waits for the old parity's counter to drain. Nothing
// polls: the delivery that ends a grace period runs what was retired, and wakes a waiting
// synchronize.
//
// Process-wide and shared by every container, so that one grace period covers an object that
// several containers call (a function-pointer adapter registered with two clients). Nested
// deliveries on one thread (a listener that raises another event) count once.
namespace ListenerDeliveries {

namespace detail {
struct alignas(64) Counter {
  std::atomic<int64_t> value{0};
};
extern Counter active[2];
extern std::atomic<uint64_t> epoch;
// Set while something waits for a grace period; the end of a delivery then helps it on.
extern std::atomic<bool> attention;
inline thread_local uint32_t depth = 0;
inline thread_local uint32_t parity = 0;
void helpGracePeriod();
}  // namespace detail

// Marks the current thread as delivering for the scope's life; also when a listener throws.
class Scope {
 public:
  Scope() {
    if (detail::depth++ == 0) {
      detail::parity = static_cast<uint32_t>(detail::epoch.load(std::memory_order_relaxed) & 1);
      // Sequentially consistent, as are the loads of the lists that follow: a grace period that
      // does not see this count yet is certain to have unpublished what it retires first.
      detail::active[detail::parity].value.fetch_add(1, std::memory_order_seq_cst);
    }
  }
  ~Scope() {
    if (--detail::depth == 0) {
      detail::active[detail::parity].value.fetch_sub(1, std::memory_order_seq_cst);
      if (detail::attention.load(std::memory_order_seq_cst)) detail::helpGracePeriod();
    }
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

// True while the current thread is inside a delivery of any container.
inline bool insideDelivery() { return detail::depth != 0; }

// Runs action once every delivery that had begun before this call has ended: at once (on this
// thread) when none runs, else on the thread that ends the last of them or in a later
// synchronize. Never waits; may be called inside a delivery.
void retire(std::function<void()> action);

// Waits until every delivery that had begun before this call has ended (and runs what was
// retired before it). Inside a delivery it cannot (it would wait for itself) and answers false
// at once. Call it holding no lock that a listener may need.
bool synchronize();

}  // namespace ListenerDeliveries
