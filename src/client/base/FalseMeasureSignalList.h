#pragma once

#include <cstdint>
#include <vector>

#include "client/base/FalseMeasureSignal.h"
#include "client/base/IFalseMeasureSignalList.h"

// The client's list of signals its DBC generation could not place. The generation (below the
// client, in the CCP/XCP set-up) empties it and appends one entry per signal in the order it
// meets them; a host reads it afterwards. Not locked: reading it while the same client generates
// DBC files is not supported.
class FalseMeasureSignalList : public IFalseMeasureSignalList, public std::vector<FalseMeasureSignal> {
 public:
  uint64_t getSize() const override { return size(); }
  const IFalseMeasureSignal* getFalseMeasureSignal(uint64_t index) const override;
};
