#include "busdb/parsers/fibex/FlexRayClusterParser.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"
#include "busdb/parsers/fibex/FibexCodes.h"

namespace KRNXClientParser::FIBEX {

std::string_view FlexRayClusterParser::getElementName() const { return FibexNames::CLUSTER; }

bool FlexRayClusterParser::hasChildParsers() const { return false; }

std::vector<std::unique_ptr<IElementParser>> FlexRayClusterParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  return parsers;
}

bool FlexRayClusterParser::parseElement(const XmlNode* node, FlexRayCluster* cluster) {
  if (node == nullptr || cluster == nullptr) return false;
  if (Xml::localName(node) == CommonNames::NUMBER_OF_STATIC_SLOTS) {
    cluster->setNumberOfStaticSlots(ModelNumbers::decimalInt32(Xml::text(node)));
    return true;
  }
  readClusterNode(node, *cluster);
  return true;
}

std::unique_ptr<FlexRayCluster> FlexRayClusterParser::createObject() { return std::make_unique<FlexRayCluster>(); }

}  // namespace KRNXClientParser::FIBEX
