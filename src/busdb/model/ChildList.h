#pragma once

#include <memory>
#include <vector>

#include "busdb/model/IValidateable.h"

namespace KRNXClientParser {

// Helpers of the classes that keep children in lists they own.

// Appends the child when it is a T; false (the caller keeps it) otherwise. When the list cannot
// grow, the exception leaves the child with the caller as well.
template <class T>
bool keepOwned(std::vector<std::unique_ptr<T>>& list, IValidateable* child) {
  T* typed = dynamic_cast<T*>(child);
  if (typed == nullptr) return false;
  list.emplace_back(typed);
  return true;
}

// The list as the model's getters hand it out: a copy of the pointers, which stay owned.
template <class T>
std::vector<T*> pointersOf(const std::vector<std::unique_ptr<T>>& list) {
  std::vector<T*> pointers;
  pointers.reserve(list.size());
  for (const auto& item : list) pointers.push_back(item.get());
  return pointers;
}

}  // namespace KRNXClientParser
