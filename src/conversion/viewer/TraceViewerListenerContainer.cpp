/*
 * Keeps raw listener pointers and passes every event through deliver, which calls them in order on
 * the thread that raised it. add, remove and deliver share one lock, so a change from another
 * thread waits until the running event has reached its last listener.
 */
#include "conversion/viewer/TraceViewerListenerContainer.h"

#include <algorithm>

void TraceViewerListenerContainer::add(ITraceViewerListener* listener) {
  if (listener == nullptr) return;
  std::lock_guard lock(lock_);
  listeners_.push_back(listener);
}

void TraceViewerListenerContainer::remove(ITraceViewerListener* listener) {
  std::lock_guard lock(lock_);
  // With entries A, B, A, removing A leaves B, A.
  const auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it != listeners_.end()) listeners_.erase(it);
}

size_t TraceViewerListenerContainer::size() {
  std::lock_guard lock(lock_);
  return listeners_.size();
}

// event is called as an lvalue and not forwarded, because the same callable serves every listener
// in the loop.
template <typename Event>
void TraceViewerListenerContainer::deliver(Event&& event) {
  std::lock_guard lock(lock_);
  // By position, checked on every step: the list may not change from inside an event, but if
  // it does on this thread, no listener is reached through a stale iterator.
  for (size_t i = 0; i < listeners_.size(); ++i) event(*listeners_[i]);
}

void TraceViewerListenerContainer::messageCountChanged(uint32_t count) {
  deliver([count](ITraceViewerListener& listener) { listener.messageCountChanged(count); });
}

void TraceViewerListenerContainer::busyChanged(bool busy) {
  deliver([busy](ITraceViewerListener& listener) { listener.busyChanged(busy); });
}

void TraceViewerListenerContainer::channelMessageCount(const char* channelName, uint32_t count) {
  // Capturing the bare name pointer is enough, as deliver finishes all calls before it returns.
  deliver([channelName, count](ITraceViewerListener& listener) { listener.channelMessageCount(channelName, count); });
}

void TraceViewerListenerContainer::channelFound(const IChannel* channel, const char* channelName) {
  deliver([channel, channelName](ITraceViewerListener& listener) { listener.channelFound(channel, channelName); });
}
