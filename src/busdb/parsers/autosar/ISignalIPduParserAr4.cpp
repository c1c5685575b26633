#include "busdb/parsers/autosar/ISignalIPduParserAr4.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/ISignalToIPduMappingParserAr4.h"

namespace KRNXClientParser::Autosar {

std::string_view ISignalIPduParserAr4::getElementName() const { return AutosarNames::I_SIGNAL_I_PDU; }

std::vector<std::unique_ptr<IElementParser>> ISignalIPduParserAr4::getChildParsers() {
  return newParsers<ISignalToIPduMappingParserAr4>();
}

bool ISignalIPduParserAr4::parseElement(const XmlNode* node, ISignalIPdu* object) {
  if (node == nullptr || object == nullptr) return false;
  parseCommon(*this, node, object);
  return true;
}

}  // namespace KRNXClientParser::Autosar
