#include "busdb/parsers/autosar/SignalIPduParserAr3.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/ISignalToIPduMappingParserAr3.h"

namespace KRNXClientParser::Autosar {

std::string_view SignalIPduParserAr3::getElementName() const { return AutosarNames::SIGNAL_I_PDU; }

std::vector<std::unique_ptr<IElementParser>> SignalIPduParserAr3::getChildParsers() {
  return newParsers<ISignalToIPduMappingParserAr3>();
}

bool SignalIPduParserAr3::parseElement(const XmlNode* node, ISignalIPdu* object) {
  if (node == nullptr || object == nullptr) return false;
  parseCommon(*this, node, object);
  return true;
}

}  // namespace KRNXClientParser::Autosar
