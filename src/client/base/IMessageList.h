#pragma once

#include <cstdint>

class MessageBase;

// An ordered list of trace messages handed to a host (the PDUs cut out of one frame). The list
// owns its messages: deleting the list deletes every message in it, so a host never frees a
// message it took from a list. The order of the virtual operations is the order hosts compiled
// against.
class IMessageList {
 public:
  virtual ~IMessageList() = default;
  virtual int32_t getSize() const = 0;
  // The message at index, counting from 0; null for a negative index or one not below the size.
  virtual MessageBase* getMessageAt(int32_t index) const = 0;
};
