#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/Autosar.h"
#include "busdb/parsers/IElementParser.h"
#include "busdb/parsers/autosar/AutosarRootParserChildFactory.h"

namespace KRNXClientParser {

// The parser of the root element "AUTOSAR": it accepts the schema location of a release its
// bus's factory supports (the root object then takes it and the ID "AUTOSARROOT") and hands the
// walk that factory's element parsers for the release; they are found at any depth below the
// root, through the packages.
//
// A refused document raises a std::string, not a standard exception, which the walk lets pass:
// kUnsupportedVersion and the schema location for a release the bus does not read, and
// kUnsupportedNamespace and the stored schema location when the root has no schema location
// but has children.
class AutosarRootParser : public IParser<Autosar::Autosar> {
 public:
  static constexpr const char* kUnsupportedVersion = "AutosarRootParser.unsupportedArVersion : ";
  static constexpr const char* kUnsupportedNamespace = "Unsupported AUTOSAR Namespace ";

  explicit AutosarRootParser(std::unique_ptr<Autosar::AutosarRootParserChildFactory> factory);
  ~AutosarRootParser() override;

  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  // Checks the node's "xsi:schemaLocation" (the root element's; the root's other direct children
  // the walk hands over have none).
  bool parseElement(const XmlNode* node, Autosar::Autosar* root) override;
  std::unique_ptr<Autosar::Autosar> createObject() override;

  const std::string& getSchemaLocation() const { return schemaLocation_; }

 private:
  std::unique_ptr<Autosar::AutosarRootParserChildFactory> factory_;
  std::string schemaLocation_;
};

}  // namespace KRNXClientParser
