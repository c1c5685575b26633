#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/EthernetCommunicationController.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// An ETHERNET-COMMUNICATION-CONTROLLER: the MAC address of its first variant.
class EthernetCommunicationControllerParser : public AutosarElementParser<EthernetCommunicationController> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, EthernetCommunicationController* object) override;
};

}  // namespace KRNXClientParser::Autosar
