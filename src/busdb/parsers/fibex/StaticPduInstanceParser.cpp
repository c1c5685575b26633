#include "busdb/parsers/fibex/StaticPduInstanceParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"

namespace KRNXClientParser::FIBEX {

std::string_view StaticPduInstanceParser::getElementName() const { return FibexNames::STATIC_PDU_INSTANCE; }

bool StaticPduInstanceParser::hasChildParsers() const { return false; }

std::vector<std::unique_ptr<IElementParser>> StaticPduInstanceParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  return parsers;
}

bool StaticPduInstanceParser::parseElement(const XmlNode* node, StaticPduInstance* instance) {
  if (node == nullptr || instance == nullptr) return false;
  std::string ref;
  if (Xml::localName(node) == CommonNames::PDU_REF && Xml::attributeText(node, FibexNames::ID_REF, ref)) {
    instance->setPduRef(ref);
  }
  return true;
}

std::unique_ptr<StaticPduInstance> StaticPduInstanceParser::createObject() {
  return std::make_unique<StaticPduInstance>();
}

}  // namespace KRNXClientParser::FIBEX
