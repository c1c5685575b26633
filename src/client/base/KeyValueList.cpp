#include "client/base/KeyValueList.h"

#include <limits>

int32_t KeyValueList::getSize() const {
  // The count a host reads is a 32-bit int: a larger list (never made in practice) reports
  // what its indices can reach.
  return size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                           : static_cast<int32_t>(size());
}

const IKeyValue* KeyValueList::getEntry(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= size()) return nullptr;
  return &(*this)[static_cast<size_t>(index)];
}

void KeyValueList::release() { delete this; }
