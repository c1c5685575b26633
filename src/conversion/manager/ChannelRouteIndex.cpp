#include "conversion/manager/ChannelRouteIndex.h"

namespace channelrouteindex {

// A table is at most half full, so that a probe sequence stays short and always ends at a free
// slot; it may grow this many times twofold beyond that to give every key a home slot of its own
// (16 keys of one span then take at most 16 KiB). Past it keys share homes and probe on.
constexpr unsigned kSpreadBits = 4;
// A table that was never built: two free slots.
constexpr unsigned kEmptyBits = 1;

}  // namespace channelrouteindex

ChannelRouteIndex::ChannelRouteIndex()
    : slots_(size_t{1} << channelrouteindex::kEmptyBits),
      mask_(slots_.size() - 1),
      shift_(64 - channelrouteindex::kEmptyBits) {
  fillSoles({});
}

ChannelRouteIndex::SoleLookup ChannelRouteIndex::unmatchedLookup() {
  static const ChannelRouteIndex never;
  return never.soleLookup();
}

void ChannelRouteIndex::fillSoles(const ListChanger& listChanger) {
  soleKeys_.assign(slots_.size(), 0);
  soles_.assign(slots_.size(), nullptr);
  for (size_t i = 0; i < slots_.size(); ++i) {
    const Slot& slot = slots_[i];
    if (slot.route.sole != nullptr && slotOf(slot.key) == i && !(listChanger && listChanger(slot.route.sole))) {
      soleKeys_[i] = slot.key;
      soles_[i] = slot.route.sole;
      continue;
    }
    // Any value whose home is elsewhere: a key whose search begins here differs from it. The
    // homes of consecutive values spread over the table, so the search ends within a few steps.
    uint64_t unmatched = 0;
    while (slotOf(unmatched) == i) ++unmatched;
    soleKeys_[i] = unmatched;
  }
}

bool ChannelRouteIndex::homesDistinct(const std::map<uint64_t, ConversionFileContainer>& channelFiles,
                                      unsigned bits, bool masked) {
  std::vector<bool> taken(size_t{1} << bits, false);
  for (const auto& entry : channelFiles) {
    const size_t home = homeOf(entry.first, masked, (uint64_t{1} << bits) - 1, 64 - bits);
    if (taken[home]) return false;
    taken[home] = true;
  }
  return true;
}

void ChannelRouteIndex::build(const std::map<uint64_t, ConversionFileContainer>& channelFiles,
                              const ListChanger& listChanger) {
  namespace cri = channelrouteindex;
  unsigned bits = 3;
  while ((size_t{1} << bits) < 2 * channelFiles.size()) ++bits;
  const unsigned least = bits;
  // The low bits where they give every key its own home within the bounded size, else the hash.
  unsigned maskedBits = least;
  while (maskedBits < least + cri::kSpreadBits && !homesDistinct(channelFiles, maskedBits, true)) ++maskedBits;
  masked_ = maskedBits < least + cri::kSpreadBits;
  if (masked_) {
    bits = maskedBits;
  } else {
    while (bits < least + cri::kSpreadBits && !homesDistinct(channelFiles, bits, false)) ++bits;
  }
  slots_.assign(size_t{1} << bits, Slot{});
  mask_ = slots_.size() - 1;
  shift_ = 64 - bits;
  for (const auto& [key, files] : channelFiles) {
    size_t i = slotOf(key);
    while (slots_[i].route.files != nullptr) i = (i + 1) & mask_;
    slots_[i] = Slot{key, Route{files.size() == 1 ? files.at(0) : nullptr, &files}};
  }
  fillSoles(listChanger);
}

ChannelRouteIndex::Route ChannelRouteIndex::routeDisplaced(uint64_t key) const {
  for (size_t i = (slotOf(key) + 1) & mask_;; i = (i + 1) & mask_) {
    const Slot& slot = slots_[i];
    if (slot.route.files == nullptr) return {};
    if (slot.key == key) return slot.route;
  }
}
