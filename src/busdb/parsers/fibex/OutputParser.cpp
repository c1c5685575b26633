#include "busdb/parsers/fibex/OutputParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"
#include "busdb/parsers/fibex/OutputPortParser.h"

namespace KRNXClientParser::FIBEX {

std::string_view OutputParser::getElementName() const { return FibexNames::OUTPUTS; }

bool OutputParser::hasChildParsers() const { return true; }

std::vector<std::unique_ptr<IElementParser>> OutputParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  parsers.push_back(std::make_unique<OutputPortParser>());
  return parsers;
}

bool OutputParser::parseElement(const XmlNode* node, Output* output) { return node != nullptr && output != nullptr; }

std::unique_ptr<Output> OutputParser::createObject() { return std::make_unique<Output>(); }

}  // namespace KRNXClientParser::FIBEX
