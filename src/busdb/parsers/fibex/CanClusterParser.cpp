#include "busdb/parsers/fibex/CanClusterParser.h"

#include <string>

#include "busdb/model/FibexNames.h"
#include "busdb/parsers/fibex/FibexCodes.h"

namespace KRNXClientParser::FIBEX {

std::string_view CanClusterParser::getElementName() const { return FibexNames::CLUSTER; }

bool CanClusterParser::hasChildParsers() const { return false; }

std::vector<std::unique_ptr<IElementParser>> CanClusterParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  return parsers;
}

bool CanClusterParser::parseElement(const XmlNode* node, CanCluster* cluster) {
  if (node == nullptr || cluster == nullptr) return false;
  readClusterNode(node, *cluster);
  return true;
}

std::unique_ptr<CanCluster> CanClusterParser::createObject() { return std::make_unique<CanCluster>(); }

}  // namespace KRNXClientParser::FIBEX
