#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/CommConnectorPort.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A port of a communication connector: its direction. The port kinds differ in their element.
class CommConnectorPortParser : public AutosarElementParser<CommConnectorPort> {
 public:
  bool parseElement(const XmlNode* node, CommConnectorPort* object) override;
};

}  // namespace KRNXClientParser::Autosar
