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

// A list of owned children that holds its first child in place: most lists of a document hold
// one child (a coding's method, a signal's properties, a scale's numerator), and a list of one
// then costs no block of its own. From the second child on, all of them lie in the vector.
template <class T>
class OwnedChildren {
 public:
  using Pointer = std::unique_ptr<T>;

  bool empty() const { return !one_ && many_.empty(); }
  size_t size() const { return many_.empty() ? (one_ ? 1 : 0) : many_.size(); }
  const Pointer* begin() const { return many_.empty() ? &one_ : many_.data(); }
  const Pointer* end() const { return begin() + size(); }
  const Pointer& front() const { return *begin(); }

  // Room for count children, for a list that knows how many follow: taken only while it is
  // empty, and only for more than one (the first lies in place).
  void reserve(size_t count) {
    if (count > 1 && empty()) many_.reserve(count);
  }

  // Appends the child (none is not kept); when the list cannot grow, the exception leaves the
  // child and the list as they were.
  void push_back(Pointer&& child) {
    if (!child) return;
    makeRoom();
    if (many_.empty()) {
      one_ = std::move(child);
    } else {
      many_.push_back(std::move(child));
    }
  }
  // The same for a child not owned yet: it is taken only once there is room for it.
  void adopt(T* child) {
    if (child == nullptr) return;
    makeRoom();
    if (many_.empty()) {
      one_.reset(child);
    } else {
      many_.emplace_back(child);
    }
  }

 private:
  // After it, the next child goes to one_ (the list is empty) or to the vector without a
  // reallocation. Only the reservations may throw, before anything moved.
  void makeRoom() {
    if (many_.empty()) {
      if (!one_) return;
      // Three pointers fit the smallest block the allocator hands out, the same as two. A list
      // reserved at its size keeps its room.
      if (many_.capacity() < 2) many_.reserve(3);
      many_.push_back(std::move(one_));
    } else if (many_.size() == many_.capacity()) {
      many_.reserve(many_.size() * 2);
    }
  }

  Pointer one_;                // the only child, while there is at most one
  std::vector<Pointer> many_;  // every child, once there are two or more
};

template <class T>
bool keepOwned(OwnedChildren<T>& list, IValidateable* child) {
  T* typed = asModelClass<T>(child);
  if (typed == nullptr) return false;
  list.adopt(typed);
  return true;
}

template <class T>
std::vector<T*> pointersOf(const OwnedChildren<T>& list) {
  std::vector<T*> pointers;
  pointers.reserve(list.size());
  for (const auto& item : list) pointers.push_back(item.get());
  return pointers;
}

// A list of owned children seen as their pointers without a copy: for loops that run once per
// element of a large document, where the copies the getters hand out would cost an allocation.
// The list must not change while the view is in use.
template <class T>
class ChildView {
 public:
  using List = std::vector<std::unique_ptr<T>>;
  class Iterator {
   public:
    explicit Iterator(const std::unique_ptr<T>* at) : at_(at) {}
    T* operator*() const { return at_->get(); }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return at_ != other.at_; }

   private:
    const std::unique_ptr<T>* at_;
  };

  explicit ChildView(const List& list) : begin_(list.data()), end_(list.data() + list.size()) {}
  explicit ChildView(const OwnedChildren<T>& list) : begin_(list.begin()), end_(list.end()) {}
  Iterator begin() const { return Iterator(begin_); }
  Iterator end() const { return Iterator(end_); }
  size_t size() const { return size_t(end_ - begin_); }
  bool empty() const { return begin_ == end_; }
  T* front() const { return begin_->get(); }

 private:
  const std::unique_ptr<T>* begin_;
  const std::unique_ptr<T>* end_;
};

}  // namespace KRNXClientParser
