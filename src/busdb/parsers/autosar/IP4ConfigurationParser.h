#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/IP4Configuration.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// An IPV-4-CONFIGURATION: address and mask as written.
class IP4ConfigurationParser : public AutosarElementParser<IP4Configuration> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, IP4Configuration* object) override;
};

}  // namespace KRNXClientParser::Autosar
