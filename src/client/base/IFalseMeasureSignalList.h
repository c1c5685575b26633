#pragma once

#include <cstdint>

class IFalseMeasureSignal;

// The signals that the latest DBC generation of a client could not place. The client owns the
// list; entries stay valid until its next DBC generation or its release.
class IFalseMeasureSignalList {
 public:
  virtual uint64_t getSize() const = 0;
  // Null for an index not below the size.
  virtual const IFalseMeasureSignal* getFalseMeasureSignal(uint64_t index) const = 0;

 protected:
  ~IFalseMeasureSignalList() = default;
};
