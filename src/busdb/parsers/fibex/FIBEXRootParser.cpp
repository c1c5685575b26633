#include "busdb/parsers/fibex/FIBEXRootParser.h"

#include <algorithm>
#include <string>
#include <utility>

#include "busdb/model/FibexNames.h"

namespace KRNXClientParser {

FIBEXRootParser::FIBEXRootParser(std::vector<std::unique_ptr<IElementParser>> parsers) : parsers_(std::move(parsers)) {}

FIBEXRootParser::~FIBEXRootParser() = default;

std::string_view FIBEXRootParser::getElementName() const { return FibexNames::FIBEX; }

std::vector<std::unique_ptr<IElementParser>> FIBEXRootParser::getChildParsers() { return std::move(parsers_); }

bool FIBEXRootParser::parseElement(const XmlNode* node, FIBEX::FIBEX* root) {
  if (node == nullptr || root == nullptr) return false;
  std::string version;
  if (!Xml::attributeText(node, "VERSION", version)) return true;
  if (std::find(FibexNames::VERSIONS.begin(), FibexNames::VERSIONS.end(), version) == FibexNames::VERSIONS.end()) {
    throw kUnsupportedVersion;
  }
  root->setVersion(version);
  return true;
}

std::unique_ptr<FIBEX::FIBEX> FIBEXRootParser::createObject() { return std::make_unique<FIBEX::FIBEX>(); }

}  // namespace KRNXClientParser
