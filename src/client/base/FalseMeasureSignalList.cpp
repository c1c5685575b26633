/*
 * Gives bounds-checked access to the entries; the list keeps ownership.
 */
#include "client/base/FalseMeasureSignalList.h"

#include <cstddef>

const IFalseMeasureSignal* FalseMeasureSignalList::getFalseMeasureSignal(uint64_t index) const {
  // Checked on the full 64-bit index, before the cast could shorten it.
  if (index >= size()) return nullptr;
  // Points into the vector's storage, so appending to or clearing the list can invalidate it.
  return &(*this)[static_cast<size_t>(index)];
}
