#include "client/base/MessageList.h"

#include <limits>
#include <utility>

void MessageList::add(std::unique_ptr<MessageBase> message) {
  if (message) messages_.push_back(std::move(message));
}

int32_t MessageList::getSize() const {
  // A host reads a 32-bit count: a larger list (never made in practice) reports what its
  // indices can reach.
  return messages_.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())
             ? std::numeric_limits<int32_t>::max()
             : static_cast<int32_t>(messages_.size());
}

MessageBase* MessageList::getMessageAt(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= messages_.size()) return nullptr;
  return messages_[static_cast<size_t>(index)].get();
}
