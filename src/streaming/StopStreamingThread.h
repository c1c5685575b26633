#pragma once

#include "common/Thread.h"

class IKRNXStreaming;

// Stops a streaming that a logger aborted, from a thread of its own: the abort is seen on a
// data thread and handled on the forwarder thread, and the streaming object's stop refuses to
// run on those (it joins them). The streaming object owns the thread and joins it before it
// goes, so the thread never uses an object that is gone.
class StopStreamingThread : public Thread {
 public:
  explicit StopStreamingThread(IKRNXStreaming& streaming) : streaming_(streaming) {}
  ~StopStreamingThread() override { join(); }

 protected:
  void threadCode() override;

 private:
  IKRNXStreaming& streaming_;
};
