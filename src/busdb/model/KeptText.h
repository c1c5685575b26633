#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace KRNXClientParser {

// A text of a model object that is either its own copy or a view of text kept elsewhere for as
// long as the object lives. The walk keeps the references of its objects in its map's store,
// beside the IDs, where a hundred thousand of them cost no block each; an object made outside a
// walk owns its texts. Model objects are never copied, and neither is this.
class KeptText {
 public:
  KeptText() = default;
  ~KeptText();
  KeptText(const KeptText&) = delete;
  KeptText& operator=(const KeptText&) = delete;

  std::string_view view() const { return view_; }
  bool empty() const { return view_.empty(); }
  // A copy of the text, owned here.
  void assign(std::string text);
  // A text that outlives the object holding this one; no copy.
  void assignView(std::string_view kept);

 private:
  std::string_view view_;             // of own_ or of text kept elsewhere
  std::unique_ptr<std::string> own_;  // none for an empty text or a view
};

}  // namespace KRNXClientParser
