#include "tracefiles/MergedRecordOutput.h"

#include "messages/core/MessageArray.h"
#include "tracefiles/TraceBlockChannelSummary.h"

void MergedRecordOutput::addKey(const uint8_t* record, size_t size, uint32_t member) {
  MessageArray copy(record, size);
  copy.setModuleIndex(member);
  collectChannelKeys(keys_, copy);
}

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
