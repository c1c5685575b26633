#pragma once

#include "messages/core/MessageBase.h"

#include <typeinfo>

namespace mdf41 {

// The message as a Message, or null. Trace messages nearly always are of the exact class, which
// one comparison of type information tells; classes derived from it take the full cast. Used on
// the record path, where a cast per record is a cost.
template <class Message>
const Message* messageAs(const MessageBase& message) {
  if (typeid(message) == typeid(Message)) {
    return static_cast<const Message*>(&message);
  }
  return dynamic_cast<const Message*>(&message);
}

} // namespace mdf41
