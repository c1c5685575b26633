#include "busdb/model/ReferrableMap.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <random>
#include <utility>

#include "busdb/model/autosar/Autosar.h"

namespace KRNXClientParser {

// No object's destructor reaches another mapped object, so the order is free to choose: the
// newest first. The allocator then merges each freed object with the free space after it, and
// the next document is walked in large free blocks, as in fresh memory; freed oldest first, the
// objects left the heap in pieces that made the next walk of a large description half as slow
// again.
//
// A large map's objects lie far beyond the caches: each destructor would first wait for its
// object's memory, so the objects a few entries ahead are fetched meanwhile.
ReferrableMap::~ReferrableMap() {
  constexpr size_t kAhead = 8;
  for (size_t i = entries_.size(); i-- > 0;) {
    if (i >= kAhead) __builtin_prefetch(entries_[i - kAhead].object.get());
    entries_[i].object.reset();
  }
  // The text store goes last (its member is declared first).
}

// IDs are paths of a few dozen bytes that differ mostly in their last letters: eight bytes are
// taken at a time (the last eight overlapping the word before), each mixed in with one multiply,
// and the end is mixed through so that every letter reaches every bit of the slot index. Every
// registration and look-up hashes its ID; the library's general hash took a fifth longer.
//
// The hash starts from a value drawn once per process: IDs come from the document, and with a
// start anyone could know, a document could bring a hundred thousand IDs made to share one run
// of slots, each registration then searching all the IDs before it.
uint64_t ReferrableMap::hashOf(std::string_view id) {
  constexpr uint64_t kOdd = 0x9E3779B97F4A7C15ull;
  static const uint64_t seed = [] {
    uint64_t drawn = 0;
    try {
      std::random_device device;
      drawn = uint64_t{device()} << 32 ^ device();
    } catch (...) {
      // No source of randomness: the clock and where this process was placed still differ
      // from run to run.
      drawn = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
              reinterpret_cast<uintptr_t>(&drawn);
    }
    return drawn;
  }();
  const char* const bytes = id.data();
  const size_t size = id.size();
  uint64_t hash = (size + 1) * kOdd ^ seed;
  const auto mix = [&hash](uint64_t word) {
    hash = (hash ^ word) * kOdd;
    hash ^= hash >> 29;
  };
  uint64_t word = 0;
  if (size < 8) {
    if (size != 0) std::memcpy(&word, bytes, size);
    mix(word);
  } else {
    for (size_t at = 0; at + 8 < size; at += 8) {
      std::memcpy(&word, bytes + at, 8);
      mix(word);
    }
    std::memcpy(&word, bytes + size - 8, 8);
    mix(word);
  }
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ull;
  hash ^= hash >> 33;
  return hash;
}

size_t ReferrableMap::findSlot(std::string_view id, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.object == nullptr) return i;
    if (slot.hash == hash && slot.object->getIdView() == id) return i;
  }
}

void ReferrableMap::reserve(size_t objects) {
  // Half the slots taken at most, as addReferrable keeps it.
  size_t slots = slots_.empty() ? 64 : slots_.size();
  while (slots / 2 < objects && slots < kMaxReservedSlots) slots *= 2;
  if (slots > slots_.size()) grow(slots);
}

void ReferrableMap::grow(size_t size) {
  std::vector<Slot> slots(size);
  slots_.swap(slots);
  const size_t mask = slots_.size() - 1;
  // From the old slots, which hold all a new slot needs.
  for (const Slot& old : slots) {
    if (old.object == nullptr) continue;
    size_t i = old.hash & mask;
    while (slots_[i].object != nullptr) i = (i + 1) & mask;
    slots_[i] = old;
  }
}

bool ReferrableMap::addReferrable(IReferrable* object) {
  if (object == nullptr) return false;
  return addReferrable(object, IdHash{hashOf(object->getIdView())});
}

bool ReferrableMap::addReferrable(IReferrable* object, IdHash idHash) {
  if (object == nullptr) return false;
  const std::string_view id = object->getIdView();
  const uint64_t hash = idHash.value;
  // At most half the slots taken, so that every search ends soon at an empty one.
  if ((entries_.size() + 1) * 2 > slots_.size()) grow(slots_.empty() ? 64 : slots_.size() * 2);
  const size_t slot = findSlot(id, hash);
  if (slots_[slot].object != nullptr) {
    if (!id.empty()) ambiguous_.insert(slots_[slot].object);
    return false;
  }
  entries_.push_back(Entry{id, nullptr, object->getTypeId()});
  entries_.back().object.reset(object);
  slots_[slot] = Slot{hash, object};
  byTypeCurrent_ = false;
  rootCurrent_ = false;
  return true;
}

IReferrable* ReferrableMap::findReferrableById(std::string_view id) const {
  if (id.empty() || entries_.empty()) return nullptr;
  return unlessAmbiguous(slots_[findSlot(id, hashOf(id))].object);
}

IReferrable* ReferrableMap::findReferrableById(std::string_view id, IdHash hash) const {
  if (id.empty() || entries_.empty()) return nullptr;
  return unlessAmbiguous(slots_[findSlot(id, hash.value)].object);
}

char* ReferrableMap::textSpace(size_t size) { return store_.allocateBytes(size); }

void* ReferrableMap::objectSpace(size_t size) { return store_.allocate(size); }

namespace {
thread_local ReferrableMap* currentObjectStore = nullptr;
}  // namespace

ReferrableMap::ObjectScope::ObjectScope(ReferrableMap& map) : previous_(currentObjectStore) {
  currentObjectStore = &map;
}

ReferrableMap::ObjectScope::~ObjectScope() { currentObjectStore = previous_; }

ReferrableMap* ReferrableMap::objectStore() { return currentObjectStore; }

std::string_view ReferrableMap::keepText(std::string_view text) {
  if (text.empty()) return {};
  char* space = textSpace(text.size());
  std::memcpy(space, text.data(), text.size());
  return std::string_view(space, text.size());
}

const IReferrable* ReferrableMap::autosarRoot() const {
  if (!rootCurrent_) {
    root_ = getReferrableById<Autosar::Autosar>(Autosar::Autosar::kRootId);
    rootCurrent_ = true;
  }
  return root_;
}

bool ReferrableMap::isAutosar3() const {
  const auto* root = static_cast<const Autosar::Autosar*>(autosarRoot());
  return root != nullptr && root->isAutosar3();
}

bool ReferrableMap::isAutosar4() const {
  const auto* root = static_cast<const Autosar::Autosar*>(autosarRoot());
  return root != nullptr && root->isAutosar4();
}

std::vector<IReferrable*> ReferrableMap::getReferrablesByType(int32_t typeId) const { return objectsOfType(typeId); }

const std::vector<IReferrable*>& ReferrableMap::objectsOfType(int32_t typeId) const {
  if (!byTypeCurrent_) {
    byType_.clear();
    for (uint32_t index = 0; index < entries_.size(); ++index) {
      byType_[entries_[index].typeId].entries.push_back(index);
    }
    byTypeCurrent_ = true;
  }
  static const std::vector<IReferrable*> kNone;
  const auto it = byType_.find(typeId);
  if (it == byType_.end()) return kNone;
  TypeList& list = it->second;
  // Only the types asked for are put in ID order.
  if (list.ordered.size() != list.entries.size()) {
    std::sort(list.entries.begin(), list.entries.end(),
              [this](uint32_t a, uint32_t b) { return entries_[a].key < entries_[b].key; });
    list.ordered.clear();
    list.ordered.reserve(list.entries.size());
    for (const uint32_t index : list.entries) list.ordered.push_back(entries_[index].object.get());
  }
  return list.ordered;
}

}  // namespace KRNXClientParser
