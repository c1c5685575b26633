#include "busdb/parsers/fibex/FibexCodes.h"

#include <string>

#include "busdb/model/CommonNames.h"
#include "busdb/model/FibexNames.h"
#include "busdb/model/ModelNumbers.h"
#include "busdb/model/fibex/BitNumbering.h"
#include "busdb/model/fibex/Coding.h"
#include "busdb/model/fibex/CompuMethod.h"
#include "busdb/model/fibex/Limit.h"

namespace KRNXClientParser::FIBEX {

int32_t bitCountingPolicy(std::string_view text) {
  if (text == "MONOTONE") return BitNumbering::kMonotone;
  if (text == "SAWTOOTH") return BitNumbering::kSawtooth;
  return BitNumbering::kNoPolicy;
}

int32_t encodingCode(std::string_view text) {
  if (text == "SIGNED" || text == "2C") return Coding::kSigned;
  if (text == "IEEE-FLOATING-TYPE") return Coding::kIeeeFloatingType;
  return Coding::kUnsigned;
}

int32_t categoryCode(std::string_view text) {
  if (text == "LINEAR") return CompuMethod::kLinear;
  if (text == "IDENTICAL") return CompuMethod::kIdentical;
  if (text == "TEXTTABLE") return CompuMethod::kTextTable;
  return CompuMethod::kUnsupported;
}

int32_t intervalType(std::string_view text) {
  if (text == CommonNames::OPEN) return Limit::kOpen;
  if (text == CommonNames::CLOSED) return Limit::kClosed;
  if (text == CommonNames::INFINITE) return Limit::kInfinite;
  return Limit::kOther;
}

void readClusterNode(const XmlNode* node, Cluster& cluster) {
  const std::string_view name = Xml::localName(node);
  if (name == CommonNames::SPEED) {
    cluster.setSpeed(ModelNumbers::lenientInt32(Xml::text(node)));
  } else if (name == FibexNames::BIT_COUNTING_POLICY) {
    cluster.setBitCountingPolicy(bitCountingPolicy(Xml::text(node)));
  } else if (name == FibexNames::IS_HIGH_LOW_BIT_ORDER) {
    cluster.setIsHighLowBitOrder(ModelNumbers::isUpperCaseTrue(Xml::text(node)));
  } else if (name == FibexNames::PROTOCOL) {
    cluster.setProtocol(Cluster::protocolFromText(Xml::text(node)));
  } else if (name == FibexNames::CHANNEL_REFS) {
    bool first = true;
    std::string ref;
    for (const XmlNode* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
      if (!Xml::isElement(child) || Xml::localName(child) != FibexNames::CHANNEL_REF) continue;
      const bool hasRef = Xml::attributeText(child, FibexNames::ID_REF, ref);
      if (hasRef && first) cluster.setChannelRef(ref);
      if (hasRef) cluster.addChannelRef(ref);
      first = false;
    }
  }
}

}  // namespace KRNXClientParser::FIBEX
