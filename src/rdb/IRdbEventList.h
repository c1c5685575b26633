#pragma once

#include <cstdint>

#include "rdb/IRdbEvent.h"

// A list of logger events as outside callers read it. The pointer of getEvent belongs to the
// list and stays valid while the list is neither changed nor destroyed.
class IRdbEventList {
 public:
  virtual ~IRdbEventList() = default;
  virtual uint64_t getSize() const = 0;
  // Fails with std::out_of_range for an index at or beyond getSize.
  virtual const IRdbEvent* getEvent(uint64_t index) const = 0;

 protected:
  IRdbEventList() = default;
  IRdbEventList(const IRdbEventList&) = default;
  IRdbEventList& operator=(const IRdbEventList&) = default;
};
