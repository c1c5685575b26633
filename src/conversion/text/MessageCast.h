#pragma once

#include <type_traits>
#include <typeinfo>

#include "messages/core/MessageBase.h"

// The message as Wanted when it is one. The writers take apart every message they are given,
// and dynamic_cast's search of the class tree costs more than writing a small record: a
// message whose class is one of Exact (the classes the message factory makes; Wanted itself
// when none is named) is recognised by the identity of its type alone. Any other message, a
// class of another binary included, takes the full search, so the result is always that of
// dynamic_cast.
template <class Wanted, class... Exact>
const Wanted* messageAs(const MessageBase& message) {
  static_assert((std::is_base_of_v<Wanted, Exact> && ...), "each exact class must be a Wanted");
  const std::type_info* const type = &typeid(message);
  if constexpr (sizeof...(Exact) == 0) {
    if (type == &typeid(Wanted)) return static_cast<const Wanted*>(&message);
  } else {
    if (((type == &typeid(Exact)) || ...)) return static_cast<const Wanted*>(&message);
  }
  return dynamic_cast<const Wanted*>(&message);
}
