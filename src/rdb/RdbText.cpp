/*
 * Creates text nodes, allocating only for texts other than "" and "n/a".
 */
#include "rdb/RdbText.h"

#include <cstring>

RdbText::Node* RdbText::make(const char* text, size_t size) {
  if (size == 0) return emptyText();
  if (size == 3 && std::memcmp(text, "n/a", 3) == 0) return notAvailable();
  // The node starts with one reference, which belongs to the caller.
  return new Node(std::string(text, size), false);
}
