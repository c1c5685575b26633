#include "busdb/parsers/autosar/CanFrameTriggeringParser.h"

#include <utility>

#include "busdb/model/AutosarNames.h"
#include "busdb/model/CommonNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view CanFrameTriggeringParser::getElementName() const { return AutosarNames::CAN_FRAME_TRIGGERING; }

bool CanFrameTriggeringParser::parseElement(const XmlNode* node, CanFrameTriggering* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::CAN_ADDRESSING_MODE) {
    object->setCanAddressingMode(parseCanAddressingMode(Xml::text(node)));
  } else if (name == CommonNames::IDENTIFIER) {
    // A text that is no number leaves the triggering without an identifier: the builder names
    // its frame and leaves it out, rather than send it under identifier 0.
    if (const auto value = readWholeInt32(node, true)) object->setIdentifier(*value);
  } else if (name == CommonNames::FRAME_REF) {
    object->setFrameRef(readText(node));
  } else if (name == N::FRAME_PORT_REFS) {
    forEachReference(node, N::FRAME_PORT_REF,
                     [object](std::string reference) { object->addFramePortRef(std::move(reference)); });
  } else if (name == N::I_PDU_TRIGGERING_REFS) {
    forEachReference(node, N::I_PDU_TRIGGERING_REF,
                     [object](std::string reference) { object->addIPduTriggeringRef(std::move(reference)); });
  } else if (name == N::CAN_FRAME_RX_BEHAVIOR) {
    object->setCanFrameRxBehavior(Xml::text(node) == "CAN-FD");
  } else if (name == N::CAN_FRAME_TX_BEHAVIOR) {
    object->setOtherwiseCanFd(Xml::text(node) == "CAN-FD");
  } else if (name == N::CAN_FD_FRAME_SUPPORT) {
    object->setOtherwiseCanFd(readFlag(node));
  }
  return true;
}

int32_t CanFrameTriggeringParser::parseCanAddressingMode(std::string_view text) {
  if (text == "STANDARD") return kStandardAddressing;
  if (text == "EXTENDED") return kExtendedAddressing;
  return kOtherAddressing;
}

}  // namespace KRNXClientParser::Autosar
