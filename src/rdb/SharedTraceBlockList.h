#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "common/StdMutex.h"
#include "platform/Clock.h"
#include "rdb/RdbTraceBlock.h"
#include "rdb/RdbTraceBlockTbl.h"

// The queue of a live download: the download loop takes blocks from the front while the refresh
// of the logger's block list appends the blocks recorded since. It keeps the recorded file size
// (DataFileSize) of the blocks still waiting and every block it handed out, so that the whole
// list of the download can be produced at the end. Every operation is one step under the
// queue's mutex; any number of threads may add, and one thread takes.
class SharedTraceBlockList {
 public:
  // Every block of the table queued in table order.
  explicit SharedTraceBlockList(const RdbTraceBlockTbl& blocks = {});
  SharedTraceBlockList(const SharedTraceBlockList&) = delete;
  SharedTraceBlockList& operator=(const SharedTraceBlockList&) = delete;

  // Appends a copy at the back and wakes a taker that waits for a block.
  void addBlock(const RdbTraceBlock& block);
  // Removes the front block, records it as handed out and returns it. Taking from an empty
  // queue is a caller error: std::out_of_range, and nothing changes.
  RdbTraceBlock takeNext();
  // takeNext when a block waits, else nothing.
  std::optional<RdbTraceBlock> tryTakeNext();
  bool isEmpty() const;
  uint64_t getPendingBytes() const;
  size_t getPendingCount() const;
  // The handed-out blocks in the order taken, then the pending ones in queue order.
  RdbTraceBlockTbl getAllBlocks() const;

  // Waits until a block is pending, wakeWaiters is called, or the time (of the injectable
  // clock) has passed; returns whether a block is pending. Replaces a fixed pause of the
  // download loop, so a new block is fetched as soon as the refresh finds it.
  bool waitForBlock(platform::Clock::Duration timeout);
  // Ends the waits of waitForBlock under way at once (the download is stopping).
  void wakeWaiters();

 private:
  mutable StdMutex mutex_;
  std::condition_variable blockAdded_;
  std::deque<RdbTraceBlock> pending_;
  RdbTraceBlockTbl handedOut_;
  uint64_t pendingBytes_ = 0;
  uint64_t wakeCount_ = 0;  // raised by wakeWaiters: ends the waits under way, not later ones
};
