#include "busdb/parsers/autosar/CanClusterConditionalParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/model/CommonNames.h"
#include "busdb/model/ModelNumbers.h"
#include "busdb/parsers/autosar/AutosarTexts.h"
#include "busdb/parsers/autosar/CanChannelParserAr4.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view CanClusterConditionalParser::getElementName() const { return AutosarNames::CAN_CLUSTER_CONDITIONAL; }

std::vector<std::unique_ptr<IElementParser>> CanClusterConditionalParser::getChildParsers() {
  return newParsers<CanChannelParserAr4>();
}

bool CanClusterConditionalParser::parseElement(const XmlNode* node, CanClusterConditional* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  std::string speed;
  if (name == N::BAUDRATE) {
    if (const auto value = readInt64(*this, node)) object->setBaudrate(*value);
  } else if (Xml::attributeText(node, CommonNames::SPEED, speed)) {
    bool clamped = false;
    const int64_t value = ModelNumbers::lenientInt64(speed, clamped);
    if (clamped) {
      reportValue(node, "has a SPEED that does not fit 64 bits: not read");
    } else {
      object->setBaudrate(value);
    }
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar
