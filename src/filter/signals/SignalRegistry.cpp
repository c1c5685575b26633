#include "filter/signals/SignalRegistry.h"

std::atomic<uint64_t> signalIdCounter{0};

signalRegistry_t& globalSignalRegistry() {
  // Allocated once and never freed: signals destroyed late in static destruction still find it.
  static signalRegistry_t* const registry = new signalRegistry_t;
  return *registry;
}
