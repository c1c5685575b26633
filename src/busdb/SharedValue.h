#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

// A value held once for every object that holds an equal one: a database may hold millions of
// signals with a handful of units and receiver lists between them. One pointer in each holder;
// none of the value for an empty holder. Holders may live on different threads; the value is
// changed in place only by its sole holder (copy on write).
template <class T>
class SharedValue {
 public:
  SharedValue() = default;
  explicit SharedValue(T value) : block_(new Block{{1}, std::move(value)}) {}
  SharedValue(const SharedValue& other) : block_(other.block_) {
    if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  SharedValue(SharedValue&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedValue& operator=(SharedValue other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~SharedValue() { release(); }

  explicit operator bool() const { return block_ != nullptr; }
  const T& operator*() const { return block_->value; }
  const T* operator->() const { return &block_->value; }
  // The value to change in place, when this is its only holder; none otherwise.
  T* sole() { return block_ && block_->refs.load(std::memory_order_acquire) == 1 ? &block_->value : nullptr; }

 private:
  struct Block {
    std::atomic<uint32_t> refs;
    T value;
  };
  void release() {
    if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
    block_ = nullptr;
  }
  Block* block_ = nullptr;
};

// One shared value per distinct text, for a reader or builder that gives many signals their
// units: none for the empty text.
class SharedTexts {
 public:
  SharedValue<std::string> get(std::string_view text) {
    if (text.empty()) return SharedValue<std::string>();
    const auto known = texts_.find(text);
    if (known != texts_.end()) return known->second;
    SharedValue<std::string> made{std::string(text)};
    texts_.emplace(std::string(text), made);
    return made;
  }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, SharedValue<std::string>, Hash, std::equal_to<>> texts_;
};
