#include "tracefiles/MergedRecordOutput.h"

bool MergedRecordOutput::grow(size_t size) {
  const size_t used = chunk_->size();
  const size_t room = chunk_->capacity() - used;
  const size_t missing = size - static_cast<size_t>(end - at);
  if (missing > room) return false;
  const size_t step = room < kGrowStep ? room : (missing > kGrowStep ? missing : kGrowStep);
  // Within the capacity: the bytes stay where they are.
  chunk_->resize(used + step);
  end += step;
  return true;
}
