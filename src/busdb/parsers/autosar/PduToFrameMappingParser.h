#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/PduToFrameMapping.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A PDU-TO-FRAME-MAPPING: byte order, PDU with the kind its DEST names (as convertPduDest of the
// release gives it), start position and update indication bit.
class PduToFrameMappingParser : public AutosarElementParser<PduToFrameMapping> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, PduToFrameMapping* object) override;
  // The kind of PDU the model keeps for the DEST as the document writes it.
  virtual std::string convertPduDest(const std::string& dest) const = 0;
};

}  // namespace KRNXClientParser::Autosar
