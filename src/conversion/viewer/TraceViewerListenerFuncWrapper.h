#pragma once

#include <cstdint>

#include "conversion/viewer/ITraceViewerListener.h"
#include "conversion/viewer/TraceViewerCallbacks.h"

class ITraceViewer;

// A host's TraceViewerCallbacks record as a trace-viewer listener: each event calls the record's
// function of the same position with the same arguments (a null one is skipped). Holds the
// record (not owned, not copied: the host may change it while registered) and the viewer it
// was added to, so that removing it from one viewer never touches another viewer's adapter
// over the same record.
class TraceViewerListenerFuncWrapper : public ITraceViewerListener {
 public:
  TraceViewerListenerFuncWrapper(const TraceViewerCallbacks* callbacks, ITraceViewer* viewer)
      : callbacks_(callbacks), viewer_(viewer) {}
  virtual ~TraceViewerListenerFuncWrapper() = default;
  TraceViewerListenerFuncWrapper(const TraceViewerListenerFuncWrapper&) = delete;
  TraceViewerListenerFuncWrapper& operator=(const TraceViewerListenerFuncWrapper&) = delete;

  void messageCountChanged(uint32_t count) override;
  void busyChanged(bool busy) override;
  void channelMessageCount(const char* channelName, uint32_t count) override;
  void channelFound(const IChannel* channel, const char* channelName) override;

  const TraceViewerCallbacks* getCallbacks() const { return callbacks_; }
  ITraceViewer* getViewer() const { return viewer_; }

 private:
  const TraceViewerCallbacks* callbacks_;
  ITraceViewer* viewer_;
};
