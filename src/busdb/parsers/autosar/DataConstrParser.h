#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/DataConstr.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A release 4 DATA-CONSTR: the raw-value limits of its rules (their INTERNAL-CONSTRS) are child
// objects.
class DataConstrParser : public AutosarElementParser<DataConstr> {
 public:
  std::string_view getElementName() const override;
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override;
  bool parseElement(const XmlNode* node, DataConstr* object) override;
};

}  // namespace KRNXClientParser::Autosar
