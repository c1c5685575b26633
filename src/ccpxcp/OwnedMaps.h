#pragma once

#include <ostream>

// Helpers for the maps of owned model objects (key -> unique_ptr) and their debug texts.
namespace ccp_xcp {

// The object stored under the key, null when there is none.
template <class Map, class Key>
auto findOwned(const Map& map, const Key& key) -> decltype(map.begin()->second.get()) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : it->second.get();
}

// Clones of the source's objects under their keys, replacing what the target holds there.
template <class Map>
void mergeClones(Map& target, const Map& source) {
  for (const auto& [key, object] : source)
    if (object) target[key] = object->clone();
}

// Writes the object's debug text as its class T; false when it is not a T.
template <class T, class Base>
bool printAs(std::ostream& os, const Base& object) {
  const auto* derived = dynamic_cast<const T*>(&object);
  if (derived == nullptr) return false;
  os << *derived;
  return true;
}

}  // namespace ccp_xcp
