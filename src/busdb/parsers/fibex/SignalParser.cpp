#include "busdb/parsers/fibex/SignalParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"
#include "busdb/model/ParseResult.h"
#include "busdb/parsers/fibex/FibexCodes.h"

namespace KRNXClientParser::FIBEX {

std::string_view SignalParser::getElementName() const { return FibexNames::SIGNAL; }

bool SignalParser::hasChildParsers() const { return false; }

std::vector<std::unique_ptr<IElementParser>> SignalParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  return parsers;
}

bool SignalParser::parseElement(const XmlNode* node, Signal* signal) {
  if (node == nullptr || signal == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == FibexNames::DESC) {
    // Read by no builder: kept in the map's text store with the IDs rather than in a block of
    // its own (the signal goes with the map, as its ID does).
    ReferrableMap* map = result() != nullptr ? result()->getReferrableMap() : nullptr;
    if (map != nullptr) {
      signal->setDescView(map->keepText(Xml::text(node)));
    } else {
      signal->setDesc(Xml::text(node));
    }
  } else if (name == FibexNames::CODING_REF) {
    std::string_view ref;
    if (idRefOf(node, ref)) signal->setCodingRef(ref);
  }
  return true;
}

std::unique_ptr<Signal> SignalParser::createObject() { return std::make_unique<Signal>(); }

}  // namespace KRNXClientParser::FIBEX
