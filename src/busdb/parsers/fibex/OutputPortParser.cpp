#include "busdb/parsers/fibex/OutputPortParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"
#include "busdb/parsers/fibex/FibexCodes.h"

namespace KRNXClientParser::FIBEX {

std::string_view OutputPortParser::getElementName() const { return FibexNames::OUTPUT_PORT; }

bool OutputPortParser::hasChildParsers() const { return false; }

std::vector<std::unique_ptr<IElementParser>> OutputPortParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  return parsers;
}

bool OutputPortParser::parseElement(const XmlNode* node, OutputPort* outputPort) {
  if (node == nullptr || outputPort == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  std::string_view ref;
  if (name == FibexNames::FRAME_TRIGGERING_REF) {
    if (idRefOf(node, ref)) outputPort->setFrameTriggeringRef(ref);
  } else if (name == FibexNames::COMPLETE_FRAME) {
    outputPort->setCompleteFrame(true);
  }
  return true;
}

std::unique_ptr<OutputPort> OutputPortParser::createObject() { return std::make_unique<OutputPort>(); }

}  // namespace KRNXClientParser::FIBEX
