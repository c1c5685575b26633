#pragma once

#include <cstdint>
#include <vector>

#include "client/base/IKeyValueList.h"
#include "client/base/KeyValuePair.h"

// The key/value list: its producer appends pairs in order (keys need not be unique, there is no
// lookup by key) and then hands it over; from then on it is not changed. A list handed to a host
// lives on the heap and belongs to the host, which ends it with release; lists used inside the
// library may live on the stack.
class KeyValueList : public IKeyValueList, public std::vector<KeyValuePair> {
 public:
  KeyValueList() = default;
  virtual ~KeyValueList() = default;

  int32_t getSize() const override;
  const IKeyValue* getEntry(int32_t index) const override;
  // Deletes the list: only for one made with new.
  void release() override;
};
