#pragma once

#include <cstdint>

class IChannel;

// The events of a trace viewer model, in the slot order and with the arguments of
// ITraceViewerListener (which says when each is raised and on which thread). The viewer
// implements it and forwards every event unchanged to its own listeners.
class TraceViewerModelListener {
 public:
  virtual void messageCountChanged(uint32_t count) = 0;
  virtual void busyChanged(bool busy) = 0;
  virtual void channelMessageCount(const char* channelName, uint32_t count) = 0;
  virtual void channelFound(const IChannel* channel, const char* channelName) = 0;

 protected:
  ~TraceViewerModelListener() = default;
};
