#include "busdb/parsers/autosar/DataConstrParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/InternalConstrsParser.h"

namespace KRNXClientParser::Autosar {

std::string_view DataConstrParser::getElementName() const { return AutosarNames::DATA_CONSTR; }

std::vector<std::unique_ptr<IElementParser>> DataConstrParser::getChildParsers() {
  return newParsers<InternalConstrsParser>();
}

bool DataConstrParser::parseElement(const XmlNode* node, DataConstr* object) {
  if (node == nullptr || object == nullptr) return false;
  return true;
}

}  // namespace KRNXClientParser::Autosar
