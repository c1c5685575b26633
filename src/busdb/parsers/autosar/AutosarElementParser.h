#pragma once

#include <memory>
#include <vector>

#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser::Autosar {

// New parsers of the given classes, in this order, for getChildParsers.
template <class... Parsers>
std::vector<std::unique_ptr<IElementParser>> newParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  parsers.reserve(sizeof...(Parsers));
  (parsers.push_back(std::make_unique<Parsers>()), ...);
  return parsers;
}

// What the AUTOSAR element parsers share: a default object of their model class, and no child
// parsers unless a parser names them.
template <class T>
class AutosarElementParser : public IParser<T> {
 public:
  bool hasChildParsers() const override { return false; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override { return {}; }
  std::unique_ptr<T> createObject() override { return std::make_unique<T>(); }
};

}  // namespace KRNXClientParser::Autosar
