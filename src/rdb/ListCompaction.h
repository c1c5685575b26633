#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace rdb {

// Removes the elements at the given positions (ascending, each below the list's size) and
// keeps the others in their order. One pass: every kept element moves at most once, however
// scattered the removals are.
template <typename T, typename Alloc>
void removePositions(std::vector<T, Alloc>& list, const std::vector<size_t>& ascending) {
  if (ascending.empty()) return;
  size_t out = ascending.front();
  size_t r = 0;
  for (size_t i = out; i < list.size(); ++i) {
    if (r < ascending.size() && ascending[r] == i) {
      ++r;
      continue;
    }
    list[out++] = std::move(list[i]);
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(out), list.end());
}

}  // namespace rdb
