#pragma once

#include "busdb/model/autosar/IPdu.h"
#include "busdb/parsers/IElementParser.h"
#include "busdb/parsers/XmlNodes.h"

namespace KRNXClientParser::Autosar {

// What the parsers of every I-PDU kind read alike: LENGTH, and the header id of
// CONTAINED-I-PDU-PROPS (its first HEADER-ID-SHORT-HEADER or HEADER-ID-LONG-HEADER, with the base
// told by a "0x" or "0" prefix; a short header id is 32 bits). The reporter names a value that
// does not fit.
class IPduCommonParser {
 public:
  // False for a missing node or PDU.
  bool parseCommon(const IElementParser& reporter, const XmlNode* node, IPdu* pdu) const;
};

}  // namespace KRNXClientParser::Autosar
