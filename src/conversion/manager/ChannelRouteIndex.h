#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "conversion/manager/ConversionFileContainer.h"

// The routing lookup of one span: channel key -> the writers of that key, as an open-address
// table built from the span's ordered map, so that finding a message's writers costs a multiply
// and about one probe instead of a walk down a tree. It points into the map's containers: it is
// valid while no key is added to or removed from the map (writers appended to a container are
// seen at once).
class ChannelRouteIndex {
 public:
  void build(const std::map<uint64_t, ConversionFileContainer>& channelFiles);
  // The writers of the key; null when the span has no entry for it.
  const ConversionFileContainer* find(uint64_t key) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = slotOf(key);; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.files == nullptr) return nullptr;
      if (slot.key == key) return slot.files;
    }
  }

 private:
  struct Slot {
    uint64_t key = 0;
    const ConversionFileContainer* files = nullptr;  // null: free
  };
  // Fibonacci hashing: keys differ mostly in their low bytes (channel, bus type), which the
  // multiply spreads into the high bits taken here.
  size_t slotOf(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  unsigned shift_ = 63;
};
