#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "busdb/model/ChildList.h"
#include "busdb/model/IValidateable.h"

namespace KRNXClientParser::FIBEX {

// Owned children of a kind an element nearly always has exactly one of (a coding's method, a
// method's scale): the first is held in place, the others in a list made only for a second. A
// description has tens of thousands of such elements, and a list for the one child would cost
// each of them an allocation. Document order is kept: the first child, then the others.
template <class T>
class FewOwned {
 public:
  // Takes the child when it is a T; false (the caller keeps it) otherwise. When the list cannot
  // grow, the exception leaves the child with the caller as well.
  bool keep(IValidateable* child) {
    T* typed = asModelClass<T>(child);
    if (typed == nullptr) return false;
    if (!first_) {
      first_.reset(typed);
      return true;
    }
    // A second child usually brings more (a table of texts): room for three at once.
    if (others_.capacity() == 0) others_.reserve(3);
    others_.emplace_back(typed);
    return true;
  }
  void push_back(std::unique_ptr<T> child) {
    if (!first_) {
      first_ = std::move(child);
    } else {
      others_.push_back(std::move(child));
    }
  }

  size_t size() const { return (first_ ? 1 : 0) + others_.size(); }
  bool empty() const { return !first_; }
  T* front() const { return first_.get(); }
  T* operator[](size_t i) const { return i == 0 ? first_.get() : others_[i - 1].get(); }

  class Iterator {
   public:
    Iterator(const FewOwned& list, size_t at) : list_(&list), at_(at) {}
    T* operator*() const { return (*list_)[at_]; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return at_ != other.at_; }

   private:
    const FewOwned* list_;
    size_t at_;
  };
  Iterator begin() const { return Iterator(*this, 0); }
  Iterator end() const { return Iterator(*this, size()); }

  // A copy of the pointers, which stay owned.
  std::vector<T*> pointers() const {
    std::vector<T*> list;
    list.reserve(size());
    for (T* child : *this) list.push_back(child);
    return list;
  }

 private:
  std::unique_ptr<T> first_;
  std::vector<std::unique_ptr<T>> others_;
};

// The children of a FewOwned list seen without a copy, valid while the list lives.
template <class T>
class FewOwnedView {
 public:
  explicit FewOwnedView(const FewOwned<T>& list) : list_(list) {}
  typename FewOwned<T>::Iterator begin() const { return list_.begin(); }
  typename FewOwned<T>::Iterator end() const { return list_.end(); }
  size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  T* front() const { return list_.front(); }

 private:
  const FewOwned<T>& list_;
};

}  // namespace KRNXClientParser::FIBEX
