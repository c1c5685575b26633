#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/MultiplexedIPdu.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"
#include "busdb/parsers/autosar/IPduCommonParser.h"

namespace KRNXClientParser::Autosar {

// A MULTIPLEXED-I-PDU: what every I-PDU has, its selector field, the signal PDUs of its static
// part (STATIC-PARTS/STATIC-PART of release 4, STATIC-PART of release 3), and its dynamic-part
// alternatives as child objects.
class MultiplexedIPduParser : public AutosarElementParser<MultiplexedIPdu>, public IPduCommonParser {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, MultiplexedIPdu* object) override;
  // The I-PDU-REF of a STATIC-PART.
  static void readStaticPart(const XmlNode* part, MultiplexedIPdu* pdu);
};

}  // namespace KRNXClientParser::Autosar
