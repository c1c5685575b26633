#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "conversion/viewer/ITraceViewerListener.h"

// The listeners of one trace viewer, in the order they were added (the same one may be there
// twice; each is called once per entry). Each event is delivered to all of them under the
// container's lock, so that a listener that remove has taken out is never called again once
// remove returns. The lock is recursive: a listener may call the viewer's refresh from inside
// an event, and refresh raises events of its own on the same thread.
class TraceViewerListenerContainer : public ITraceViewerListener {
 public:
  TraceViewerListenerContainer() = default;
  ~TraceViewerListenerContainer() = default;
  TraceViewerListenerContainer(const TraceViewerListenerContainer&) = delete;
  TraceViewerListenerContainer& operator=(const TraceViewerListenerContainer&) = delete;

  // Appends; null is ignored.
  void add(ITraceViewerListener* listener);
  // Removes the first occurrence; nothing happens when it is not there.
  void remove(ITraceViewerListener* listener);
  size_t size();

  void messageCountChanged(uint32_t count) override;
  void busyChanged(bool busy) override;
  void channelMessageCount(const char* channelName, uint32_t count) override;
  void channelFound(const IChannel* channel, const char* channelName) override;

 private:
  template <typename Event>
  void deliver(Event&& event);

  std::recursive_mutex lock_;
  std::vector<ITraceViewerListener*> listeners_;
};
