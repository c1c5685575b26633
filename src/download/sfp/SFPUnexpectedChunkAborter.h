#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "common/Thread.h"

// Runs the aborts of chunk requests that an SFP client did not expect, one after another on a
// thread of its own. An abort exchange takes up to about three seconds; on the socket reader's
// thread it would stall the reception of the running download.
class SFPUnexpectedChunkAborter : public Thread {
 public:
  using Handler = std::function<void(uint16_t rcMessageId)>;

  explicit SFPUnexpectedChunkAborter(Handler handler);
  ~SFPUnexpectedChunkAborter() override;
  SFPUnexpectedChunkAborter(const SFPUnexpectedChunkAborter&) = delete;
  SFPUnexpectedChunkAborter& operator=(const SFPUnexpectedChunkAborter&) = delete;

  // Queues one request ID; the thread starts with the first.
  void add(uint16_t rcMessageId);
  // Drops what is queued and waits for the abort in progress.
  void stopAndJoin();

 protected:
  void threadCode() override;

 private:
  Handler handler_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<uint16_t> queue_;
  bool stopping_ = false;
};
