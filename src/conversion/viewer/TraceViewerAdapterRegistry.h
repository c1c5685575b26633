#pragma once

#include <cstddef>
#include <mutex>
#include <set>

#include "conversion/viewer/TraceViewerCallbacks.h"

class ITraceViewer;
class TraceViewerListenerFuncWrapper;

// The process-wide set of adapters that turn hosts' TraceViewerCallbacks records into viewer
// listeners (what the exported add and remove functions work on). It owns the adapters: an
// adapter is deleted when it is removed, when its viewer is released, or when the library
// unloads (clear).
//
// An adapter belongs to the viewer it was added to: removing a record from one viewer never
// touches the adapter of another viewer over the same record. Lock order: the registry's lock,
// then the viewer's.
class TraceViewerAdapterRegistry {
 public:
  static TraceViewerAdapterRegistry& instance();

  TraceViewerAdapterRegistry() = default;
  ~TraceViewerAdapterRegistry();
  TraceViewerAdapterRegistry(const TraceViewerAdapterRegistry&) = delete;
  TraceViewerAdapterRegistry& operator=(const TraceViewerAdapterRegistry&) = delete;

  // A new adapter over the record, added to the viewer; a record added twice gives two
  // adapters and two calls per event. Null viewer or record: nothing.
  void add(ITraceViewer* viewer, const TraceViewerCallbacks* callbacks);
  // The first adapter (in address order) of this viewer over the record: taken out of the
  // viewer, then deleted. Nothing when there is none.
  void remove(ITraceViewer* viewer, const TraceViewerCallbacks* callbacks);
  // Deletes the adapters of a viewer that has been released.
  void forgetViewer(const ITraceViewer* viewer);
  // Deletes every adapter (library unload).
  void clear();
  size_t size();

 private:
  std::mutex lock_;
  std::set<TraceViewerListenerFuncWrapper*> adapters_;
};
