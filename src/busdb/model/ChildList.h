#pragma once

#include <memory>
#include <vector>

#include "busdb/model/IValidateable.h"

namespace KRNXClientParser {

// Helpers of the classes that keep children in lists they own.

// The child as a T when its type number is T's (each number belongs to one class), else none.
template <class T>
T* asModelClass(IValidateable* child) {
  return child != nullptr && child->getTypeId() == T::kTypeId ? static_cast<T*>(child) : nullptr;
}

// Appends the child when it is a T; false (the caller keeps it) otherwise. When the list cannot
// grow, the exception leaves the child with the caller as well.
template <class T>
bool keepOwned(std::vector<std::unique_ptr<T>>& list, IValidateable* child) {
  T* typed = asModelClass<T>(child);
  if (typed == nullptr) return false;
  // Most lists hold one to three children; three pointers fit the smallest block the allocator
  // hands out, the same as one, and spare the list two regrowths on its way to three.
  if (list.capacity() == 0) list.reserve(3);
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

// A list of owned children seen as their pointers without a copy: for loops that run once per
// element of a large document, where the copies the getters hand out would cost an allocation.
template <class T>
class ChildView {
 public:
  using List = std::vector<std::unique_ptr<T>>;
  class Iterator {
   public:
    explicit Iterator(typename List::const_iterator at) : at_(at) {}
    T* operator*() const { return at_->get(); }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return at_ != other.at_; }

   private:
    typename List::const_iterator at_;
  };

  explicit ChildView(const List& list) : list_(list) {}
  Iterator begin() const { return Iterator(list_.begin()); }
  Iterator end() const { return Iterator(list_.end()); }
  size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  T* front() const { return list_.front().get(); }

 private:
  const List& list_;
};

}  // namespace KRNXClientParser
