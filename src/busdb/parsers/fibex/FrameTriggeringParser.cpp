#include "busdb/parsers/fibex/FrameTriggeringParser.h"

#include <limits>
#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"
#include "busdb/model/ParseResult.h"
#include "busdb/parsers/fibex/AbsolutelyScheduledTimingParser.h"
#include "busdb/parsers/fibex/FibexCodes.h"

namespace KRNXClientParser::FIBEX {

std::string_view FrameTriggeringParser::getElementName() const { return FibexNames::FRAME_TRIGGERING; }

bool FrameTriggeringParser::hasChildParsers() const { return true; }

std::vector<std::unique_ptr<IElementParser>> FrameTriggeringParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  parsers.push_back(std::make_unique<AbsolutelyScheduledTimingParser>());
  return parsers;
}

bool FrameTriggeringParser::parseElement(const XmlNode* node, FrameTriggering* frameTriggering) {
  if (node == nullptr || frameTriggering == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == FibexNames::FRAME_TRIGGERING) {
    // Its own ID, by which output ports name it (the walk gives IDs to mapped objects only):
    // kept in the map's text store, as theirs are, when there is one.
    if (const XmlAttribute* id = Xml::attribute(node, CommonNames::ID)) {
      const std::string_view text(id->value(), id->value_size());
      ReferrableMap* map = result() != nullptr ? result()->getReferrableMap() : nullptr;
      if (map != nullptr) {
        frameTriggering->setIdView(map->keepText(text));
      } else {
        frameTriggering->setId(std::string(text));
      }
    }
  } else if (name == CommonNames::FRAME_REF) {
    std::string_view ref;
    if (idRefOf(node, ref)) frameTriggering->setFrameRef(ref);
  } else if (name == CommonNames::IDENTIFIER) {
    if (const XmlNode* value = Xml::firstChildNamed(node, FibexNames::IDENTIFIER_VALUE)) {
      // An identifier that is no number, or beyond 32 bits, is reported and not read: the
      // builder names the frame and leaves it out, rather than send it under identifier 0 or
      // refuse the whole document.
      if (const auto identifier = readWholeInt32(value, false)) frameTriggering->setIdentifierValue(*identifier);
      std::string_view extended;
      if (attributeOf(value, FibexNames::EXTENDED_ADDRESSING, extended)) {
        frameTriggering->setExtendedAddressing(ModelNumbers::isUpperCaseTrue(extended)
                                                   ? FrameTriggering::kExtendedAddressing
                                                   : FrameTriggering::kStandardAddressing);
      }
    }
  }
  return true;
}

std::unique_ptr<FrameTriggering> FrameTriggeringParser::createObject() { return std::make_unique<FrameTriggering>(); }

}  // namespace KRNXClientParser::FIBEX
