#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/ISignalAr3.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A release 3 I-SIGNAL: the path of its system signal or group, with the DEST of the reference.
class ISignalParserAr3 : public AutosarElementParser<ISignalAr3> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, ISignalAr3* object) override;
};

}  // namespace KRNXClientParser::Autosar
