#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

class ConversionFileWrapper;

// An ordered list of output wrappers that it does not own: the writers of one channel in one
// span, or every writer of a conversion. Callers that write while walking it go by position
// and read size() on every step, so that a writer appended during the walk (one announced by a
// writer that creates further writers) is reached in the same walk.
class ConversionFileContainer {
 public:
  void append(ConversionFileWrapper* wrapper) {
    files_.push_back(wrapper);
    first_ = files_.front();
  }
  size_t size() const { return files_.size(); }
  bool empty() const { return files_.empty(); }
  // The wrapper at the position; null outside the list.
  ConversionFileWrapper* at(size_t position) const {
    if (position >= files_.size()) return nullptr;
    return position == 0 ? first_ : files_[position];
  }
  bool contains(const ConversionFileWrapper* wrapper) const {
    return std::find(files_.begin(), files_.end(), wrapper) != files_.end();
  }
  // Removes every entry for which the predicate holds, keeping the order of the others.
  template <class Predicate>
  void removeIf(Predicate predicate) {
    files_.erase(std::remove_if(files_.begin(), files_.end(), predicate), files_.end());
    first_ = files_.empty() ? nullptr : files_.front();
  }
  void clear() {
    files_.clear();
    first_ = nullptr;
  }

 private:
  std::vector<ConversionFileWrapper*> files_;
  // files_[0] kept beside the list: most channels have one writer, reached without the list.
  ConversionFileWrapper* first_ = nullptr;
};
