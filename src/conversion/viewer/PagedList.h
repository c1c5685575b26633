#pragma once

// An append-only list of plain values in blocks of 2 MiB, for the viewer's indices of millions
// of entries. Appending never moves what is stored (a vector would copy everything at each
// doubling, or would have to guess the size up front), a lookup is one shift and one mask, and
// at most one block stands partly unused. Full blocks start on a huge-page boundary and are
// advised for huge pages: filling tens of MiB page by page costs more page faults than the
// filling itself. Only the first block grows by doubling, from a few KiB, so that the many
// small files cost no more than their entries. Values are left unset until appended. No lock:
// the owner guards it.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/LargeListMemory.h"

template <typename T>
class PagedList {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T> &&
                std::is_trivially_default_constructible_v<T>);

 public:
  static constexpr size_t kBlockBytes = size_t{1} << 21;
  static_assert(kBlockBytes % sizeof(T) == 0 && (kBlockBytes / sizeof(T) & (kBlockBytes / sizeof(T) - 1)) == 0);
  static constexpr size_t kBlockSize = kBlockBytes / sizeof(T);
  static constexpr size_t kFirstCapacity = std::min<size_t>(kBlockSize, 4096 / sizeof(T));

  PagedList() = default;
  ~PagedList() { clear(); }
  PagedList(const PagedList&) = delete;
  PagedList& operator=(const PagedList&) = delete;
  PagedList(PagedList&& other) noexcept { swap(other); }
  PagedList& operator=(PagedList&& other) noexcept {
    if (this != &other) {
      clear();
      swap(other);
    }
    return *this;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  const T& operator[](size_t index) const { return blocks_[index / kBlockSize][index % kBlockSize]; }
  T& operator[](size_t index) { return blocks_[index / kBlockSize][index % kBlockSize]; }

  // std::bad_alloc when no room can be had; the list is unchanged then.
  void push_back(const T& value) {
    if (size_ == capacity_) [[unlikely]] grow();
    blocks_.back()[size_ % kBlockSize] = value;
    ++size_;
  }

  // Frees every block.
  void clear() noexcept {
    for (size_t i = 0; i < blocks_.size(); ++i) release(blocks_[i], i == 0 ? firstCapacity_ : kBlockSize);
    blocks_.clear();
    blocks_.shrink_to_fit();
    size_ = 0;
    capacity_ = 0;
    firstCapacity_ = 0;
  }

  void swap(PagedList& other) noexcept {
    blocks_.swap(other.blocks_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(firstCapacity_, other.firstCapacity_);
  }

 private:
  static T* allocate(size_t count) {
    if (count < kBlockSize) return static_cast<T*>(::operator new(count * sizeof(T)));
    void* p = ::operator new(kBlockBytes, std::align_val_t{kBlockBytes});
    platform::adviseLargeList(p, kBlockBytes);
    return static_cast<T*>(p);
  }

  static void release(T* p, size_t count) noexcept {
    if (count < kBlockSize) {
      ::operator delete(p);
    } else {
      ::operator delete(p, std::align_val_t{kBlockBytes});
    }
  }

  // Out of line, so that push_back stays small enough to inline into loops over millions.
  [[gnu::noinline]] void grow() {
    if (blocks_.empty()) {
      blocks_.reserve(1);
      blocks_.push_back(allocate(kFirstCapacity));
      firstCapacity_ = capacity_ = kFirstCapacity;
      return;
    }
    if (firstCapacity_ < kBlockSize) {
      // The first block doubles in place of a new block, up to a full block.
      const size_t larger = std::min(firstCapacity_ * 2, kBlockSize);
      T* moved = allocate(larger);
      std::memcpy(moved, blocks_[0], size_ * sizeof(T));
      release(blocks_[0], firstCapacity_);
      blocks_[0] = moved;
      firstCapacity_ = capacity_ = larger;
      return;
    }
    // The slot first: a failed block then leaves no trace.
    if (blocks_.size() == blocks_.capacity()) blocks_.reserve(blocks_.size() * 2);
    blocks_.push_back(allocate(kBlockSize));
    capacity_ += kBlockSize;
  }

  std::vector<T*> blocks_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t firstCapacity_ = 0;
};
