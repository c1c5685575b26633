/*
 * Checks a CAN identifier against its addressing mode and follows the stored references through
 * the ID map to the frame, the sending port and that port's ECU. No result is cached, so each call
 * looks them up again.
 */
#include "busdb/model/autosar/CanFrameTriggering.h"

#include "busdb/model/ReferrableMap.h"

namespace KRNXClientParser::Autosar {

int32_t getMaxCanIdentifier(int32_t addressingMode) {
  switch (addressingMode) {
    case kStandardAddressing:
      return 0x7FF;
    case kExtendedAddressing:
      return 0x1FFFFFFF;
    default:
      return 0;
  }
}

CanFrameTriggering::CanFrameTriggering() : AbstractReferrableNoChilds(TypeId::AUTOSAR_CAN_FRAME_TRIGGERING) {}

CanFrameTriggering::~CanFrameTriggering() = default;

bool CanFrameTriggering::hasValidIdentifier() const {
  // The limit depends on the mode: 0x800 fails as standard but passes as extended. With another
  // mode the limit is 0, so 0 alone passes.
  return identifier_ >= 0 && identifier_ <= getMaxCanIdentifier(canAddressingMode_);
}

Frame* CanFrameTriggering::getFrame(const ReferrableMap& map) const { return map.resolveReference<Frame>(frameRef_); }

const CommConnectorPort* CanFrameTriggering::getOutFramePort(const ReferrableMap& map) const {
  return findOutPort(map, framePortRefs_);
}

std::string CanFrameTriggering::getEcuName(const ReferrableMap& map) const {
  const CommConnectorPort* port = getOutFramePort(map);
  return port != nullptr ? port->getEcuName(map) : std::string();
}

}  // namespace KRNXClientParser::Autosar
