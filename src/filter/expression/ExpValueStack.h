#pragma once

#include <cstdint>
#include <memory>

// The value stack of an expression program: doubles in slots 1 to capacity (slot 0 is never
// used), so that the number of values is the top slot's index. Storage is made while the
// program is compiled; evaluating never allocates.
class ExpValueStack {
 public:
  uint64_t capacity() const { return capacity_; }
  // At least `slots` values fit afterwards; fresh storage, so the stack must be empty.
  void reserve(uint64_t slots) {
    if (slots <= capacity_) return;
    storage_ = std::make_unique<double[]>(slots + 1);
    capacity_ = slots;
  }
  // Slot 0; the first value lives at base() + 1.
  double* base() { return storage_.get(); }
  // The values left by the last evaluation.
  uint64_t size() const { return size_; }
  void setSize(uint64_t size) { size_ = size; }
  double top() const { return size_ > 0 ? storage_[size_] : 0.0; }

 private:
  uint64_t capacity_ = 0;
  uint64_t size_ = 0;
  std::unique_ptr<double[]> storage_ = std::make_unique<double[]>(1);
};
