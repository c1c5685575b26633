/*
 * Passes each event to the host's function, reading the record's field anew every time, so a
 * function changed between events counts from the next one.
 */
#include "conversion/viewer/TraceViewerListenerFuncWrapper.h"

void TraceViewerListenerFuncWrapper::messageCountChanged(uint32_t count) {
  // Only the entry is tested; callbacks_ itself must not be null, which the registry's add
  // ensures.
  if (callbacks_->messageCountChanged != nullptr) callbacks_->messageCountChanged(count);
}

void TraceViewerListenerFuncWrapper::busyChanged(bool busy) {
  if (callbacks_->busyChanged != nullptr) callbacks_->busyChanged(busy);
}

void TraceViewerListenerFuncWrapper::channelMessageCount(const char* channelName, uint32_t count) {
  if (callbacks_->channelMessageCount != nullptr) callbacks_->channelMessageCount(channelName, count);
}

void TraceViewerListenerFuncWrapper::channelFound(const IChannel* channel, const char* channelName) {
  if (callbacks_->channelFound != nullptr) callbacks_->channelFound(channel, channelName);
}
