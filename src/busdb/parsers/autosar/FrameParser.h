#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/autosar/Frame.h"
#include "busdb/parsers/autosar/AutosarElementParser.h"

namespace KRNXClientParser::Autosar {

// A frame: its FRAME-LENGTH; its PDU-to-frame mappings are child objects, read by the parser
// of its release. The release 3 FRAME is this element; release 4 names the frame by its bus.
class FrameParser : public AutosarElementParser<Frame> {
 public:
  std::string_view getElementName() const override;
  bool parseElement(const XmlNode* node, Frame* object) override;
};

}  // namespace KRNXClientParser::Autosar
