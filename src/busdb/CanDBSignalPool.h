#pragma once

#include <cstddef>
#include <memory>

#include "busdb/CanDBSignal.h"

// New CAN signals for a reader that makes many at once: the signals are made side by side in
// blocks, each block one allocation that its signals share as owner (their shared pointers
// alias it). A database may hold millions of signals, and a signal of its own allocation with
// its own control block costs a quarter more than the signal itself. A block goes when the
// last pointer to any of its signals goes; a signal held longer than its database keeps its
// block (at most kMaxBlock signals) alive with it.
class CanDBSignalPool {
 public:
  static constexpr size_t kFirstBlock = 8;
  static constexpr size_t kMaxBlock = 64;

  CanDBSignalPool() = default;
  CanDBSignalPool(const CanDBSignalPool&) = delete;
  CanDBSignalPool& operator=(const CanDBSignalPool&) = delete;

  // A signal with default fields, as std::make_shared<CanDBSignal>() makes one.
  std::shared_ptr<CanDBSignal> make();

 private:
  class Block;
  std::shared_ptr<Block> block_;
  size_t nextCapacity_ = kFirstBlock;  // blocks grow, so that a small file wastes little room
};
