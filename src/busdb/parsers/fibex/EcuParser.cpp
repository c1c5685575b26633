#include "busdb/parsers/fibex/EcuParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"
#include "busdb/parsers/fibex/ConnectorParser.h"

namespace KRNXClientParser::FIBEX {

std::string_view EcuParser::getElementName() const { return FibexNames::ECU; }

bool EcuParser::hasChildParsers() const { return true; }

std::vector<std::unique_ptr<IElementParser>> EcuParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  parsers.push_back(std::make_unique<ConnectorParser>());
  return parsers;
}

bool EcuParser::parseElement(const XmlNode* node, Ecu* ecu) { return node != nullptr && ecu != nullptr; }

std::unique_ptr<Ecu> EcuParser::createObject() { return std::make_unique<Ecu>(); }

}  // namespace KRNXClientParser::FIBEX
