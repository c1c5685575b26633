#pragma once

#include <set>

#include "filter/signals/BaseSignal.h"

// Orders signals by their instance names (BaseSignal::getName), byte by byte; null first. The
// order in which filters and writers list their signals.
struct BaseSignalCompare {
  bool operator()(const BaseSignal* a, const BaseSignal* b) const {
    if (a == nullptr || b == nullptr) return a == nullptr && b != nullptr;
    return a->getName() < b->getName();
  }
};

using BaseSignalSet = std::set<BaseSignal*, BaseSignalCompare>;
