#pragma once

#include <cstdint>
#include <string_view>

#include "busdb/model/FibexNames.h"
#include "busdb/model/fibex/Cluster.h"
#include "busdb/parsers/XmlNodes.h"

namespace KRNXClientParser::FIBEX {

// The FIBEX enumerations as codes, each text compared exactly; any other text gives the last.

// "MONOTONE" 0, "SAWTOOTH" 1, other 2.
int32_t bitCountingPolicy(std::string_view text);
// ENCODING of a CODED-TYPE: "SIGNED" and "2C" (two's complement, the same coding) 0,
// "IEEE-FLOATING-TYPE" 3, other 1 (unsigned).
int32_t encodingCode(std::string_view text);
// CATEGORY of a COMPU-METHOD: "LINEAR" 0, "IDENTICAL" 1, "TEXTTABLE" 2, other 3.
int32_t categoryCode(std::string_view text);
// INTERVAL-TYPE of a limit: "OPEN" 0, "CLOSED" 1, "INFINITE" 2, other 3.
int32_t intervalType(std::string_view text);
// What every CLUSTER reads of a node: SPEED (leniently: no digits give 0, values beyond 32 bits
// the nearest limit), BIT-COUNTING-POLICY, IS-HIGH-LOW-BIT-ORDER, PROTOCOL, and of CHANNEL-REFS
// the ID-REF of its first CHANNEL-REF as the cluster's channel (when that one has it) and the
// ID-REF of every CHANNEL-REF as its list of channels.
void readClusterNode(const XmlNode* node, Cluster& cluster);

// The value of the node's attribute of that name as a view of the document, for a setter that
// keeps its own copy or a code read from it; false (value unchanged) without one.
inline bool attributeOf(const XmlNode* node, std::string_view name, std::string_view& value) {
  const XmlAttribute* found = Xml::attribute(node, name);
  if (found == nullptr) return false;
  value = std::string_view(found->value(), found->value_size());
  return true;
}

// The ID-REF of a reference element, the same way.
inline bool idRefOf(const XmlNode* node, std::string_view& ref) { return attributeOf(node, FibexNames::ID_REF, ref); }

}  // namespace KRNXClientParser::FIBEX
