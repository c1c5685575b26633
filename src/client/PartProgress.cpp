#include "client/PartProgress.h"

#include <limits>
#include <utility>

PartProgress::PartProgress(std::vector<uint64_t> weights) : weights_(std::move(weights)), current_(weights_.size()) {
  for (const uint64_t weight : weights_) total_ += weight;
}

void PartProgress::next() {
  if (current_ >= weights_.size()) {
    done_ = 0;
    current_ = 0;
  } else {
    done_ += weights_[current_];
    ++current_;
  }
}

int PartProgress::rescale(int percent) const {
  // -1 and -2 are not percentages but the download's signals; read as unsigned numbers they
  // would become huge and come out as nonsense.
  if (percent < 0 || total_ == 0) return percent;
  const uint64_t weight = current_ < weights_.size() ? weights_[current_] : 0;
  const double covered =
      static_cast<double>(percent) / 100.0 * static_cast<double>(weight) + static_cast<double>(done_);
  // Truncated to a whole weight first, then to a whole percent; out-of-range percentages are
  // held at the limits of the conversions instead of overflowing them.
  const double whole =
      covered < 18446744073709551615.0 ? static_cast<double>(static_cast<uint64_t>(covered)) : 18446744073709551615.0;
  const double result = whole / static_cast<double>(total_) * 100.0;
  return result < static_cast<double>(std::numeric_limits<int>::max()) ? static_cast<int>(result)
                                                                       : std::numeric_limits<int>::max();
}
