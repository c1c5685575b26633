/*
 * Creates one adapter per registration and keeps it in a set of raw pointers, from which it is
 * later deleted. add and remove call into the viewer while holding the registry's lock.
 * forgetViewer and clear touch only the set, so a viewer that still lists the adapters must raise
 * no more events by then.
 */
#include "conversion/viewer/TraceViewerAdapterRegistry.h"

#include <memory>

#include "conversion/viewer/ITraceViewer.h"
#include "conversion/viewer/TraceViewerListenerFuncWrapper.h"

TraceViewerAdapterRegistry& TraceViewerAdapterRegistry::instance() {
  // Never destroyed: library unload clears it explicitly, and a static destructor running after
  // that must not find it gone.
  static auto* registry = new TraceViewerAdapterRegistry();
  return *registry;
}

TraceViewerAdapterRegistry::~TraceViewerAdapterRegistry() { clear(); }

void TraceViewerAdapterRegistry::add(ITraceViewer* viewer, const TraceViewerCallbacks* callbacks) {
  if (viewer == nullptr || callbacks == nullptr) return;
  std::lock_guard lock(lock_);
  auto adapter = std::make_unique<TraceViewerListenerFuncWrapper>(callbacks, viewer);
  // A failed insert still frees the adapter through the unique_ptr, which gives it up only once
  // the set holds it.
  adapters_.insert(adapter.get());
  viewer->addListener(adapter.release());
}

void TraceViewerAdapterRegistry::remove(ITraceViewer* viewer, const TraceViewerCallbacks* callbacks) {
  std::lock_guard lock(lock_);
  for (auto it = adapters_.begin(); it != adapters_.end(); ++it) {
    TraceViewerListenerFuncWrapper* adapter = *it;
    // A null viewer matches no adapter, since add refuses one, so the call below never goes
    // through null.
    if (adapter->getViewer() != viewer || adapter->getCallbacks() != callbacks) continue;
    // Once removeListener returns, no event of the viewer reaches the adapter any more.
    viewer->removeListener(adapter);
    adapters_.erase(it);
    delete adapter;
    return;
  }
}

void TraceViewerAdapterRegistry::forgetViewer(const ITraceViewer* viewer) {
  std::lock_guard lock(lock_);
  for (auto it = adapters_.begin(); it != adapters_.end();) {
    // Compares addresses only, because TraceViewer::release calls this after the viewer is
    // destroyed.
    if ((*it)->getViewer() == viewer) {
      delete *it;
      it = adapters_.erase(it);
    } else {
      ++it;
    }
  }
}

void TraceViewerAdapterRegistry::clear() {
  std::lock_guard lock(lock_);
  for (TraceViewerListenerFuncWrapper* adapter : adapters_) delete adapter;
  // Emptying the set lets the destructor call clear again without deleting twice.
  adapters_.clear();
}

size_t TraceViewerAdapterRegistry::size() {
  std::lock_guard lock(lock_);
  return adapters_.size();
}
