#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/ContainerIPdu.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"
#include "busdb/parsers/autosar/IPduCommonParser.h"

namespace KRNXClientParser::Autosar {

// A CONTAINER-I-PDU: what every I-PDU has and the paths of the PDU triggerings it contains.
class ContainerIPduParser : public AutosarElementParser<ContainerIPdu>, public IPduCommonParser {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, ContainerIPdu* object) override;
};

}  // namespace KRNXClientParser::Autosar
