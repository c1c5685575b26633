#pragma once

// The MOST record kinds' handlers as one table per bus: the column pass and the line writer pick
// a record's handler by its kind byte from a table instead of each keeping a switch of its own.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace mostkinds {

template <class Handler>
struct HandlerArgs;
template <class M, class Out, class R>
struct HandlerArgs<R (*)(const M&, Out&)> {
  using Message = M;
  using Output = Out;
};

// `Handle` on a message of the bus's base class when the message is of the class `Handle` takes.
// A control message whose kind was changed by its setter is not of the new kind's class: it has
// none of that kind's fields, and the answer is false with `out` untouched. A handler without an
// answer counts as true.
template <class Base, auto Handle>
bool ifClass(const Base& message, typename HandlerArgs<decltype(Handle)>::Output& out) {
  const auto* typed = dynamic_cast<const typename HandlerArgs<decltype(Handle)>::Message*>(&message);
  if (typed == nullptr) return false;
  if constexpr (std::is_void_v<decltype(Handle(*typed, out))>) {
    Handle(*typed, out);
    return true;
  } else {
    return Handle(*typed, out);
  }
}

// One kind of a bus: its kind byte and its handler.
template <class Base, class Out>
struct Kind {
  uint8_t kind;
  bool (*handle)(const Base&, Out&);
};

// The entry of `table` for `kind`, or null for a kind the table does not hold. A table holds a
// handful of kinds: a scan does.
template <class Entry, size_t N>
const Entry* find(const Entry (&table)[N], uint8_t kind) {
  for (const Entry& entry : table) {
    if (entry.kind == kind) return &entry;
  }
  return nullptr;
}

}  // namespace mostkinds
