#include "busdb/model/KeptText.h"

#include <utility>

namespace KRNXClientParser {

KeptText::~KeptText() = default;

void KeptText::assign(std::string text) {
  if (text.empty()) {
    own_.reset();
    view_ = {};
    return;
  }
  if (own_) {
    *own_ = std::move(text);
  } else {
    own_ = std::make_unique<std::string>(std::move(text));
  }
  view_ = *own_;
}

void KeptText::assignView(std::string_view kept) {
  own_.reset();
  view_ = kept;
}

}  // namespace KRNXClientParser
