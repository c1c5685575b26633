#pragma once

#include <cstdint>

class IChannel;

extern "C" {

// A host's four event functions for a trace viewer, in the order of ITraceViewerListener's
// events. The record belongs to the host, which keeps it alive while it is registered; none of
// the functions gets a context pointer. A null entry is skipped.
struct TraceViewerCallbacks {
  void (*messageCountChanged)(uint32_t count);
  void (*busyChanged)(bool busy);
  void (*channelMessageCount)(const char* channelName, uint32_t count);
  void (*channelFound)(const IChannel* channel, const char* channelName);
};

}  // extern "C"
