#include "busdb/parsers/autosar/AutosarRootParser.h"

#include <utility>

#include "busdb/model/AutosarNames.h"

namespace KRNXClientParser {

AutosarRootParser::AutosarRootParser(std::unique_ptr<Autosar::AutosarRootParserChildFactory> factory)
    : factory_(std::move(factory)) {}

AutosarRootParser::~AutosarRootParser() = default;

std::string_view AutosarRootParser::getElementName() const { return AutosarNames::AUTOSAR; }

std::vector<std::unique_ptr<IElementParser>> AutosarRootParser::getChildParsers() {
  if (!factory_->isSupported(schemaLocation_)) throw std::string(kUnsupportedNamespace) + schemaLocation_;
  return factory_->createChildParsers(schemaLocation_);
}

bool AutosarRootParser::parseElement(const XmlNode* node, Autosar::Autosar* root) {
  if (node == nullptr || root == nullptr) return false;
  std::string location;
  if (!Xml::attributeText(node, AutosarNames::SCHEMA_LOCATION, location)) return true;
  if (!factory_->isSupported(location)) throw std::string(kUnsupportedVersion) + location;
  root->setSchemaLocation(location);
  root->setId(Autosar::Autosar::kRootId);
  schemaLocation_ = location;
  return true;
}

std::unique_ptr<Autosar::Autosar> AutosarRootParser::createObject() { return std::make_unique<Autosar::Autosar>(); }

}  // namespace KRNXClientParser
