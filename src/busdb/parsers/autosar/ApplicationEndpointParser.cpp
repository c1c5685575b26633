#include "busdb/parsers/autosar/ApplicationEndpointParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view ApplicationEndpointParser::getElementName() const { return AutosarNames::APPLICATION_ENDPOINT; }

bool ApplicationEndpointParser::parseElement(const XmlNode* node, ApplicationEndpoint* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::NETWORK_ENDPOINT_REF) {
    object->setNetworkEndpointRef(readText(node));
  } else if (name == N::TP_CONFIGURATION) {
    for (const XmlNode* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
      if (!Xml::isElement(child)) continue;
      const std::string_view transport = Xml::localName(child);
      if (transport == N::UDP_TP || transport == N::TCP_TP) {
        readTransport(child, transport == N::TCP_TP, object);
        break;
      }
    }
  }
  return true;
}

void ApplicationEndpointParser::readTransport(const XmlNode* transport, bool tcp, ApplicationEndpoint* endpoint) const {
  const std::string_view portElement = tcp ? N::TCP_TP_PORT : N::UDP_TP_PORT;
  const int32_t protocol = tcp ? ApplicationEndpoint::kTcp : ApplicationEndpoint::kUdp;
  const XmlNode* child = transport->first_node();
  while (child != nullptr) {
    const std::string_view name = Xml::isElement(child) ? Xml::localName(child) : std::string_view();
    if (name == portElement) {
      // The port element is not read itself: its children are, and nothing after it.
      child = child->first_node();
      transport = nullptr;
      continue;
    }
    if (name == N::PORT_NUMBER) {
      const auto value = readInt32(*this, child);
      if (value && (*value < 0 || *value > 0xFFFF)) {
        reportValue(child, "does not fit 16 bits: not read");
      } else if (value) {
        endpoint->setPortNumber(static_cast<uint16_t>(*value));
      }
      endpoint->setProtocol(protocol);
    } else if (name == N::DYNAMICALLY_ASSIGNED) {
      endpoint->setDynamicallyAssigned(readFlag(child));
      endpoint->setProtocol(protocol);
    }
    child = child->next_sibling();
  }
}

}  // namespace KRNXClientParser::Autosar
