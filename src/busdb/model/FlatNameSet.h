#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace KRNXClientParser {

// A set of names by view, for the builders' check that a message takes a name once: emptied for
// every message and asked once per signal, it keeps its slots from one message to the next, so
// that an insertion costs no allocation of its own as a node of a tree or a hashed list would.
// Open addressing, at most half the slots taken. The texts are the caller's and must outlive
// their place in the set.
class FlatNameSet {
 public:
  bool contains(std::string_view name) const;
  // False when the name is in the set already.
  bool insert(std::string_view name);
  // Empties the set; the slots stay unless far more than the names of the last use needed.
  void clear();
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  struct Slot {
    const char* data = nullptr;  // none for an empty slot
    uint32_t size = 0;
    uint32_t tag = 0;  // the lower half of the name's hash
  };
  static uint64_t hashOf(std::string_view name);
  // The slot that holds the name, or the empty one where it would go; slots_ is not empty.
  size_t find(std::string_view name, uint64_t hash) const;
  void grow();

  std::vector<Slot> slots_;
  size_t size_ = 0;
};

}  // namespace KRNXClientParser
