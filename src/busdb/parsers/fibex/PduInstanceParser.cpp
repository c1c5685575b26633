#include "busdb/parsers/fibex/PduInstanceParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"
#include "busdb/parsers/fibex/FibexCodes.h"

namespace KRNXClientParser::FIBEX {

std::string_view PduInstanceParser::getElementName() const { return FibexNames::PDU_INSTANCE; }

bool PduInstanceParser::hasChildParsers() const { return false; }

std::vector<std::unique_ptr<IElementParser>> PduInstanceParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  return parsers;
}

bool PduInstanceParser::parseElement(const XmlNode* node, PduInstance* pduInstance) {
  if (node == nullptr || pduInstance == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  std::string_view ref;
  if (name == CommonNames::PDU_REF) {
    if (idRefOf(node, ref)) pduInstance->setPduRef(ref);
  } else if (name == FibexNames::BIT_POSITION) {
    pduInstance->setBitPosition(ModelNumbers::decimalInt32(Xml::text(node)));
  } else if (name == FibexNames::IS_HIGH_LOW_BYTE_ORDER) {
    pduInstance->setIsHighLowByteOrder(ModelNumbers::isUpperCaseTrue(Xml::text(node)));
  } else if (name == FibexNames::PDU_UPDATE_BIT_POSITION) {
    pduInstance->setPduUpdateBitPosition(ModelNumbers::decimalInt32(Xml::text(node)));
  }
  return true;
}

std::unique_ptr<PduInstance> PduInstanceParser::createObject() { return std::make_unique<PduInstance>(); }

}  // namespace KRNXClientParser::FIBEX
