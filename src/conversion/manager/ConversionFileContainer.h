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
  void append(ConversionFileWrapper* wrapper) { files_.push_back(wrapper); }
  size_t size() const { return files_.size(); }
  bool empty() const { return files_.empty(); }
  // The wrapper at the position; null outside the list.
  ConversionFileWrapper* at(size_t position) const { return position < files_.size() ? files_[position] : nullptr; }
  bool contains(const ConversionFileWrapper* wrapper) const {
    return std::find(files_.begin(), files_.end(), wrapper) != files_.end();
  }
  // Removes every entry for which the predicate holds, keeping the order of the others.
  template <class Predicate>
  void removeIf(Predicate predicate) {
    files_.erase(std::remove_if(files_.begin(), files_.end(), predicate), files_.end());
  }
  void clear() { files_.clear(); }

 private:
  std::vector<ConversionFileWrapper*> files_;
};
