#include "busdb/parsers/autosar/CanClusterParserAr4.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/CanClusterConditionalParser.h"

namespace KRNXClientParser::Autosar {

std::string_view CanClusterParserAr4::getElementName() const { return AutosarNames::CAN_CLUSTER; }

std::vector<std::unique_ptr<IElementParser>> CanClusterParserAr4::getChildParsers() {
  return newParsers<CanClusterConditionalParser>();
}

bool CanClusterParserAr4::parseElement(const XmlNode* node, CanCluster* object) {
  if (node == nullptr || object == nullptr) return false;
  return true;
}

}  // namespace KRNXClientParser::Autosar
