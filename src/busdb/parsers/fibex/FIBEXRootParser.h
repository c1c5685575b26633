#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "busdb/model/fibex/FIBEX.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser {

// The parser of the root element "FIBEX": it accepts the versions it knows and hands the walk
// the top-level element parsers of the reader's bus. A VERSION of any other value raises the
// text kUnsupportedVersion (a plain character array, not a standard exception), which the walk
// does not turn into a problem: the document is not read.
class FIBEXRootParser : public IParser<FIBEX::FIBEX> {
 public:
  static constexpr const char* kUnsupportedVersion = "FIBEXRootParser.unsupportedFIBEXVersion";

  // Keeps the parsers until the walk asks for them.
  explicit FIBEXRootParser(std::vector<std::unique_ptr<IElementParser>> parsers);
  ~FIBEXRootParser() override;

  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  // The parsers given at construction, in their order; handed out once (the walk asks once).
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  // Checks a VERSION attribute of the node (the root element, or one of its direct children the
  // walk hands over) and stores an accepted one.
  bool parseElement(const XmlNode* node, FIBEX::FIBEX* root) override;
  std::unique_ptr<FIBEX::FIBEX> createObject() override;

 private:
  std::vector<std::unique_ptr<IElementParser>> parsers_;
};

}  // namespace KRNXClientParser
