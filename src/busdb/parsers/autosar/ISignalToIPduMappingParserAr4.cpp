#include "busdb/parsers/autosar/ISignalToIPduMappingParserAr4.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/model/CommonNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

bool ISignalToIPduMappingParserAr4::parseElement(const XmlNode* node, ISignalToIPduMapping* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  ISignalToIPduMappingParser::parseElement(node, object);
  if (name == N::I_SIGNAL_GROUP_REF) object->setISignalGroupRef(readText(node));
  return true;
}

std::string_view ISignalToIPduMappingParserAr4::getSignalRefElementName() const { return CommonNames::I_SIGNAL_REF; }

}  // namespace KRNXClientParser::Autosar
