#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/EcuInstance.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// An ECU-INSTANCE of a CAN, Ethernet or release 3 FlexRay document: its connectors (plain, CAN,
// release 3 FlexRay and Ethernet ones) and Ethernet controllers are child objects.
class EcuInstanceParserAr3 : public AutosarElementParser<EcuInstance> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, EcuInstance* object) override;
};

}  // namespace KRNXClientParser::Autosar
