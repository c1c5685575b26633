#include "busdb/parsers/fibex/AbsolutelyScheduledTimingParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/CycleRepetition.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"

namespace KRNXClientParser::FIBEX {

std::string_view AbsolutelyScheduledTimingParser::getElementName() const {
  return CommonNames::ABSOLUTELY_SCHEDULED_TIMING;
}

bool AbsolutelyScheduledTimingParser::hasChildParsers() const { return false; }

std::vector<std::unique_ptr<IElementParser>> AbsolutelyScheduledTimingParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  return parsers;
}

bool AbsolutelyScheduledTimingParser::parseElement(const XmlNode* node, AbsolutelyScheduledTiming* timing) {
  if (node == nullptr || timing == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == CommonNames::SLOT_ID) {
    timing->setSlotId(ModelNumbers::decimalInt32(Xml::text(node)));
  } else if (name == CommonNames::BASE_CYCLE) {
    timing->setBaseCycle(ModelNumbers::decimalInt32(Xml::text(node)));
  } else if (name == CommonNames::CYCLE_REPETITION) {
    timing->setCycleRepetition(normalizeCycleRepetition(ModelNumbers::decimalInt32(Xml::text(node))));
  }
  return true;
}

std::unique_ptr<AbsolutelyScheduledTiming> AbsolutelyScheduledTimingParser::createObject() {
  return std::make_unique<AbsolutelyScheduledTiming>();
}

}  // namespace KRNXClientParser::FIBEX
