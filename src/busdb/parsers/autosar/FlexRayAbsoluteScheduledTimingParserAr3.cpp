#include "busdb/parsers/autosar/FlexRayAbsoluteScheduledTimingParserAr3.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/model/CommonNames.h"
#include "busdb/model/CycleRepetition.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view FlexRayAbsoluteScheduledTimingParserAr3::getElementName() const {
  return CommonNames::ABSOLUTELY_SCHEDULED_TIMING;
}

bool FlexRayAbsoluteScheduledTimingParserAr3::parseElement(const XmlNode* node,
                                                           FlexRayAbsoluteScheduledTiming* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::COMMUNICATION_CYCLE) {
    const XmlNode* repetition = Xml::firstChildNamed(node, CommonNames::CYCLE_REPETITION);
    if (repetition == nullptr) return true;
    for (const XmlNode* child = repetition->first_node(); child != nullptr; child = child->next_sibling()) {
      if (!Xml::isElement(child)) continue;
      const std::string_view childName = Xml::localName(child);
      if (childName == CommonNames::BASE_CYCLE) {
        if (const auto value = readInt32(*this, child)) object->setBaseCycle(*value);
      } else if (childName == CommonNames::CYCLE_REPETITION) {
        object->setCycleRepetition(cycleRepetitionFromAutosarText(Xml::text(child)));
      }
    }
  } else if (name == CommonNames::SLOT_ID) {
    if (const auto value = readInt32(*this, node)) object->setSlotId(*value);
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar
