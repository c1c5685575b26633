#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// An operation that runs in consecutive parts of different weight (a trace-cutter conversion:
// one part per span, weighed by its size). Rescales a part's percentage into the percentage of
// the whole operation. Not locked: its owner, the listener container, guards it.
class PartProgress {
 public:
  explicit PartProgress(std::vector<uint64_t> weights);

  // Starts the next part: the first after construction, and the first again after the last
  // one ended. Ending the last part leaves the progress at the whole (100 %).
  void next();

  // The percentage of the whole operation when the current part stands at percent. Between
  // parts (before the first began, after the last ended) it is the share already done: 0 or
  // 100. The special download values below 0 and any percentage of an operation that weighs
  // nothing pass unchanged.
  int rescale(int percent) const;

  // The file-exists answer given during this operation (0 when none was given yet).
  int fileExistsAnswer = 0;

 private:
  std::vector<uint64_t> weights_;
  size_t current_;  // weights_.size(): between parts
  uint64_t total_ = 0;
  uint64_t done_ = 0;
};
