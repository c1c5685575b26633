#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "conversion/manager/ConversionFileContainer.h"

// The routing lookup of one span: channel key -> the writers of that key, as an open-address
// table built from the span's ordered map, so that finding a message's writers costs a mask or a
// multiply and one probe instead of a walk down a tree. It points into the map's containers: find is
// valid while no key is added to or removed from the map (writers appended to a container are
// seen at once). The sole writer that route and soleLookup give is the one the container held
// when the table was built: the table has to be built again whenever a container of the map
// changes. A table that was never built holds no key.
class ChannelRouteIndex {
 public:
  // What the table knows of a key: its writers, and the only one of them when there is exactly
  // one (else null), so that the usual message reaches its writer without the list.
  struct Route {
    ConversionFileWrapper* sole = nullptr;
    const ConversionFileContainer* files = nullptr;  // null: no entry for the key
  };

  // Whether a writer may change the lists while it writes (by announcing further writers).
  using ListChanger = std::function<bool(const ConversionFileWrapper*)>;

  ChannelRouteIndex();
  // A key's only writer for which listChanger holds is given by route but not by soleLookup: a
  // caller that writes through soleLookup walks no list, so it would miss a writer appended
  // while the sole one writes. Without listChanger, no writer changes lists.
  void build(const std::map<uint64_t, ConversionFileContainer>& channelFiles, const ListChanger& listChanger = {});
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

  // The usual message's look-up: the home slot of the key, whether the key sits there with
  // exactly one writer that changes no list (keys[home] == key) and that writer. The sole keys
  // and writers are kept apart from the slots, one word per slot, so that each is one load
  // indexed by the home; the view is small enough to be copied next to its user. Valid while the
  // index is neither built again nor destroyed.
  struct SoleLookup {
    // The key of the slot when that key has exactly one writer and it changes no list; otherwise
    // a value whose home is another slot, which no key whose search begins here can equal.
    const uint64_t* keys = nullptr;
    ConversionFileWrapper* const* writers = nullptr;  // writers[home] while keys[home] is the key
    // The low bits that home the keys (see build); 0 when the table homes them by their hash,
    // which the usual path tells from the mask it loads anyway.
    uint64_t mask = 0;
    unsigned shift = 63;
    size_t homeOf(uint64_t key) const { return ChannelRouteIndex::homeOf(key, mask != 0, mask, shift); }
  };
  SoleLookup soleLookup() const { return {soleKeys_.data(), soles_.data(), masked_ ? mask_ : 0, shift_}; }
  // Whether the homes of this table are the keys' low bits rather than their hash.
  bool masksKeys() const { return masked_; }
  // A view in which no key has a sole writer, valid for the whole run: where a user keeps a view
  // that must not answer (a table gone stale), it keeps this one and needs no test of its own.
  static SoleLookup unmatchedLookup();

 private:
  // Aligned so that no slot spans two cache lines: a look-up reads one line.
  struct alignas(32) Slot {
    uint64_t key = 0;
    Route route;  // files null: free
  };
  // Keys of one bus and board differ only in their channel byte: where their low bits alone give
  // each its own home, the home is those bits, which costs the look-up no multiply. Other sets
  // (keys of several buses or boards that share low bits) take Fibonacci hashing, whose multiply
  // spreads the low bytes into the high bits taken here. The choice stands while the table does,
  // so the branch on it is always predicted.
  static size_t homeOf(uint64_t key, bool masked, uint64_t mask, unsigned shift) {
    if (masked) return static_cast<size_t>(key & mask);
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
  }
  size_t slotOf(uint64_t key) const { return homeOf(key, masked_, mask_, shift_); }
  // The probe past an occupied home slot, for keys that had to move on at insertion.
  Route routeDisplaced(uint64_t key) const;
  // Whether every key of the map gets a home slot of its own in a table of 2^bits slots, homed
  // by its low bits (masked) or by its hash.
  static bool homesDistinct(const std::map<uint64_t, ConversionFileContainer>& channelFiles, unsigned bits,
                            bool masked);
  // The sole keys and writers of the slots as they are.
  void fillSoles(const ListChanger& listChanger);

  std::vector<Slot> slots_;
  std::vector<uint64_t> soleKeys_;
  std::vector<ConversionFileWrapper*> soles_;
  size_t mask_ = 0;
  unsigned shift_ = 63;
  bool masked_ = false;
};
