#include "rdb/RdbText.h"

#include <cstring>

RdbText::Node* RdbText::notAvailable() noexcept {
  static Node node("n/a", true);
  return &node;
}

RdbText::Node* RdbText::emptyText() noexcept {
  static Node node("", true);
  return &node;
}

RdbText::RdbText(const char* text, size_t size) {
  if (size == 0) {
    node_ = emptyText();
  } else if (size == 3 && std::memcmp(text, "n/a", 3) == 0) {
    node_ = notAvailable();
  } else {
    node_ = new Node(std::string(text, size), false);
  }
}
