#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "conversion/manager/ConversionFileContainer.h"

// The routing lookup of one span: channel key -> the writers of that key, as an open-address
// table built from the span's ordered map, so that finding a message's writers costs a multiply
// and one probe instead of a walk down a tree. It points into the map's containers: find is
// valid while no key is added to or removed from the map (writers appended to a container are
// seen at once). The sole writer that route gives is the one the container held when the table
// was built: the table has to be built again whenever a container of the map changes. A table
// that was never built holds no key.
class ChannelRouteIndex {
 public:
  // What the table knows of a key: its writers, and the only one of them when there is exactly
  // one (else null), so that the usual message reaches its writer without the list.
  struct Route {
    ConversionFileWrapper* sole = nullptr;
    const ConversionFileContainer* files = nullptr;  // null: no entry for the key
  };

  ChannelRouteIndex();
  void build(const std::map<uint64_t, ConversionFileContainer>& channelFiles);
  // The writers of the key; null when the span has no entry for it.
  const ConversionFileContainer* find(uint64_t key) const { return route(key).files; }
  Route route(uint64_t key) const {
    // build gives every key its own home slot where a table of bounded size allows, so the usual
    // look-up takes one slot and one predictable branch. A free home slot ends the search, even
    // when its key (0) matches: insertion fills a key's home first, so the key is absent (and
    // the free slot's route is the empty one).
    const Slot& home = slots_[slotOf(key)];
    if (home.key == key) [[likely]]
      return home.route;
    if (home.route.files == nullptr) return {};
    return routeDisplaced(key);
  }

 private:
  // Aligned so that no slot spans two cache lines: a look-up reads one line.
  struct alignas(32) Slot {
    uint64_t key = 0;
    Route route;  // files null: free
  };
  // Fibonacci hashing: keys differ mostly in their low bytes (channel, bus type), which the
  // multiply spreads into the high bits taken here.
  static size_t homeOf(uint64_t key, unsigned shift) {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
  }
  size_t slotOf(uint64_t key) const { return homeOf(key, shift_); }
  // The probe past an occupied home slot, for keys that had to move on at insertion.
  Route routeDisplaced(uint64_t key) const;
  // Whether every key of the map gets a home slot of its own in a table of 2^bits slots.
  static bool homesDistinct(const std::map<uint64_t, ConversionFileContainer>& channelFiles, unsigned bits);

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  unsigned shift_ = 63;
};
