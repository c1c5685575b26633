#include "busdb/parsers/autosar/NmPduParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/ISignalToIPduMappingParserAr4.h"

namespace KRNXClientParser::Autosar {

std::string_view NmPduParser::getElementName() const { return AutosarNames::NM_PDU; }

std::vector<std::unique_ptr<IElementParser>> NmPduParser::getChildParsers() {
  return newParsers<ISignalToIPduMappingParserAr4>();
}

bool NmPduParser::parseElement(const XmlNode* node, NmPdu* object) {
  if (node == nullptr || object == nullptr) return false;
  parseCommon(*this, node, object);
  return true;
}

}  // namespace KRNXClientParser::Autosar
