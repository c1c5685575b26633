#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/ISignalToIPduMapping.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// An I-SIGNAL-TO-I-PDU-MAPPING: byte order, signal reference (the element getSignalRefElementName
// names) and start position. The releases differ in the name of the signal reference.
class ISignalToIPduMappingParser : public AutosarElementParser<ISignalToIPduMapping> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, ISignalToIPduMapping* object) override;
  // The element that holds the mapped signal's reference.
  virtual std::string_view getSignalRefElementName() const = 0;
};

}  // namespace KRNXClientParser::Autosar
