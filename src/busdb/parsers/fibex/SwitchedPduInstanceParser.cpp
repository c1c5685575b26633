#include "busdb/parsers/fibex/SwitchedPduInstanceParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"
#include "busdb/parsers/fibex/FibexCodes.h"

namespace KRNXClientParser::FIBEX {

std::string_view SwitchedPduInstanceParser::getElementName() const { return FibexNames::SWITCHED_PDU_INSTANCE; }

bool SwitchedPduInstanceParser::hasChildParsers() const { return false; }

std::vector<std::unique_ptr<IElementParser>> SwitchedPduInstanceParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  return parsers;
}

bool SwitchedPduInstanceParser::parseElement(const XmlNode* node, SwitchedPduInstance* instance) {
  if (node == nullptr || instance == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  std::string_view ref;
  if (name == CommonNames::PDU_REF) {
    if (idRefOf(node, ref)) instance->setPduRef(ref);
  } else if (name == FibexNames::SWITCH_CODE) {
    instance->setSwitchCode(ModelNumbers::decimalInt32(Xml::text(node)));
  }
  return true;
}

std::unique_ptr<SwitchedPduInstance> SwitchedPduInstanceParser::createObject() {
  return std::make_unique<SwitchedPduInstance>();
}

}  // namespace KRNXClientParser::FIBEX
