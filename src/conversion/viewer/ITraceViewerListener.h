#pragma once

#include <cstdint>

class IChannel;

// What a host implements to follow a trace viewer: the four events, in this slot order, with
// the arguments the viewer's model raises them with. The channel and the texts handed to an
// event are valid only for the duration of the call.
//
// Events come from two threads: the viewer's model thread (busyChanged, channelFound and
// channelMessageCount while a file is indexed) and the thread that calls refresh (its
// busyChanged and messageCountChanged). A listener may call the viewer's getMessage, refresh,
// updateFilter and index mappings from inside an event; it does not add or remove listeners,
// open a file or release the viewer from there.
class ITraceViewerListener {
 public:
  // slot 0: entries of the filtered view so far (during refresh: every 7000 entries examined,
  // and once at the end with the final number).
  virtual void messageCountChanged(uint32_t count) = 0;
  // slot 1: true when indexing or a refresh starts, false when it has finished.
  virtual void busyChanged(bool busy) = 0;
  // slot 2: after indexing, once per channel name in ascending order, with its entries.
  virtual void channelMessageCount(const char* channelName, uint32_t count) = 0;
  // slot 3: while indexing, the first time a channel name occurs.
  virtual void channelFound(const IChannel* channel, const char* channelName) = 0;

 protected:
  ~ITraceViewerListener() = default;
};
