#include "busdb/parsers/fibex/LinClusterParser.h"

#include <string>

#include "busdb/model/FibexNames.h"
#include "busdb/parsers/fibex/FibexCodes.h"

namespace KRNXClientParser::FIBEX {

std::string_view LinClusterParser::getElementName() const { return FibexNames::CLUSTER; }

bool LinClusterParser::hasChildParsers() const { return false; }

std::vector<std::unique_ptr<IElementParser>> LinClusterParser::getChildParsers() {
  std::vector<std::unique_ptr<IElementParser>> parsers;
  return parsers;
}

bool LinClusterParser::parseElement(const XmlNode* node, LinCluster* cluster) {
  if (node == nullptr || cluster == nullptr) return false;
  readClusterNode(node, *cluster);
  return true;
}

std::unique_ptr<LinCluster> LinClusterParser::createObject() { return std::make_unique<LinCluster>(); }

}  // namespace KRNXClientParser::FIBEX
