#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/Clock.h"

// The three flags shared by a live download's loop and its worker: follow stopped (the caller
// wants no new data; the worker ends with a last check), terminated (the worker ends at once)
// and final refresh failed (that last check did not work). Setting a flag wakes the worker's
// pause, so a stop is seen at once rather than at the next wake.
class LiveDownloadFlags {
 public:
  void reset();
  void setFollowStopped();
  void setTerminated();
  void setFinalRefreshFailed();
  bool isFollowStopped() const;
  bool isTerminated() const;
  bool isFinalRefreshFailed() const;
  // Waits the time of the injectable clock, or until follow stopped or terminated is set.
  void pause(platform::Clock::Duration time);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool followStopped_ = false;
  bool terminated_ = false;
  bool finalRefreshFailed_ = false;
};
