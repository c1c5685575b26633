#include "busdb/model/autosar/FlexRayFrameTriggering.h"

#include "busdb/model/ReferrableMap.h"

namespace KRNXClientParser::Autosar {

FlexRayFrameTriggering::FlexRayFrameTriggering()
    : AbstractReferrableWithChilds(TypeId::AUTOSAR_FLEXRAY_FRAME_TRIGGERING) {}

FlexRayFrameTriggering::~FlexRayFrameTriggering() = default;

Frame* FlexRayFrameTriggering::getFrame(const ReferrableMap& map) const {
  return map.getReferrableById<Frame>(frameRef_);
}

const CommConnectorPort* FlexRayFrameTriggering::getOutFramePort(const ReferrableMap& map) const {
  return findOutPort(map, framePortRefs_);
}

std::string FlexRayFrameTriggering::getEcuName(const ReferrableMap& map) const {
  const CommConnectorPort* port = getOutFramePort(map);
  return port != nullptr ? port->getEcuName(map) : std::string();
}

}  // namespace KRNXClientParser::Autosar
