#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/ISignalGroupAr4.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A release 4 I-SIGNAL-GROUP: the paths of its I-signals.
class ISignalGroupParserAr4 : public AutosarElementParser<ISignalGroupAr4> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, ISignalGroupAr4* object) override;
};

}  // namespace KRNXClientParser::Autosar
