#pragma once

// The trace viewer that hosts create through the exported trace-viewer functions: one file at
// a time, paged through as text lines by its model (TraceViewerModel), with the model's events
// forwarded to the host's listeners. Every operation forwards to the model or the listener
// container; the exported functions forward to these.
//
// Threads and locks. All operations run on their caller's thread; the model thread raises the
// indexing events, refresh raises its own on its caller's thread, so listeners are called from
// two threads. The viewer lock serialises openQDTraceFile, addListener and removeListener; the
// text lock guards the line handed out. Lock order: viewer lock, listener container lock, text
// lock, then the model's (ready, text, list, filter).
//
// Release ends the model thread before anything else goes, so no event reaches a listener
// container that is being destroyed.

#include <cstdint>
#include <mutex>
#include <string>

#include "common/Mutex.h"
#include "conversion/viewer/ITraceViewer.h"
#include "conversion/viewer/TraceViewerListenerContainer.h"
#include "conversion/viewer/TraceViewerModel.h"
#include "conversion/viewer/TraceViewerModelListener.h"

class TraceViewer : public ITraceViewer, public TraceViewerModelListener {
 public:
  TraceViewer();
  ~TraceViewer() override;
  TraceViewer(const TraceViewer&) = delete;
  TraceViewer& operator=(const TraceViewer&) = delete;

  int32_t openQDTraceFile(const char* path) override;
  const char* getMessage(int32_t index, bool raw) override;
  void updateFilter(const char* channelName, bool add) override;
  uint32_t refresh() override;
  int32_t getOrigMessageIndex(int32_t index) override;
  int32_t getFilteredMessageIndex(int32_t index) override;
  void addListener(ITraceViewerListener* listener) override;
  void removeListener(ITraceViewerListener* listener) override;
  // Destroys the viewer and the callback adapters registered with it.
  void release() override;

  void messageCountChanged(uint32_t count) override;
  void busyChanged(bool busy) override;
  void channelMessageCount(const char* channelName, uint32_t count) override;
  void channelFound(const IChannel* channel, const char* channelName) override;

  // For tests and the benchmark: the model with its seams.
  TraceViewerModel& getModel() { return model_; }

 private:
  TraceViewerModel model_;
  // The line getMessage handed out last; it stays until the next getMessage or release.
  std::string text_;
  std::mutex textLock_;
  Mutex lock_;
  TraceViewerListenerContainer listeners_;
};
