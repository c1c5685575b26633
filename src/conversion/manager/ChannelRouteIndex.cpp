#include "conversion/manager/ChannelRouteIndex.h"

void ChannelRouteIndex::build(const std::map<uint64_t, ConversionFileContainer>& channelFiles) {
  slots_.clear();
  if (channelFiles.empty()) return;
  // At most half full, so that a probe sequence stays short and always ends at a free slot.
  unsigned bits = 3;
  while ((size_t{1} << bits) < 2 * channelFiles.size()) ++bits;
  slots_.assign(size_t{1} << bits, Slot{});
  mask_ = slots_.size() - 1;
  shift_ = 64 - bits;
  for (const auto& [key, files] : channelFiles) {
    size_t i = slotOf(key);
    while (slots_[i].files != nullptr) i = (i + 1) & mask_;
    slots_[i] = Slot{key, &files};
  }
}
