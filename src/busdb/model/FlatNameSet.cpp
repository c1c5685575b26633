#include "busdb/model/FlatNameSet.h"

#include <algorithm>
#include <functional>

namespace KRNXClientParser {

namespace flatnameset_detail {

constexpr size_t kFirstSlots = 64;
// A name's view as a slot keeps it: a non-null pointer even for an empty name.
constexpr char kEmpty[] = "";

}  // namespace flatnameset_detail

using namespace flatnameset_detail;

uint64_t FlatNameSet::hashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }

size_t FlatNameSet::find(std::string_view name, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  const auto tag = static_cast<uint32_t>(hash);
  for (size_t i = (hash >> 32) & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.data == nullptr) return i;
    if (slot.tag == tag && std::string_view(slot.data, slot.size) == name) return i;
  }
}

bool FlatNameSet::contains(std::string_view name) const {
  if (size_ == 0) return false;
  return slots_[find(name, hashOf(name))].data != nullptr;
}

bool FlatNameSet::insert(std::string_view name) {
  if ((size_ + 1) * 2 > slots_.size()) grow();
  const uint64_t hash = hashOf(name);
  Slot& slot = slots_[find(name, hash)];
  if (slot.data != nullptr) return false;
  slot = Slot{name.empty() ? kEmpty : name.data(), static_cast<uint32_t>(name.size()), static_cast<uint32_t>(hash)};
  ++size_;
  return true;
}

void FlatNameSet::grow() {
  std::vector<Slot> old(slots_.empty() ? kFirstSlots : slots_.size() * 2);
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.data == nullptr) continue;
    size_t i = (hashOf(std::string_view(slot.data, slot.size)) >> 32) & mask;
    while (slots_[i].data != nullptr) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void FlatNameSet::clear() {
  if (size_ == 0) return;
  // One message of thousands of signals must not make every later clear as long: slots far
  // beyond what the last use needed go.
  if (slots_.size() > kFirstSlots && size_ * 8 < slots_.size()) {
    std::vector<Slot>(kFirstSlots).swap(slots_);
  } else {
    std::fill(slots_.begin(), slots_.end(), Slot{});
  }
  size_ = 0;
}

}  // namespace KRNXClientParser
