#include "ccpxcp/CCPSequence.h"

namespace ccp_xcp {

void CCPSequence::init() {
  SequenceBase::init();
  cros.clear();
}

const CRO* CCPSequence::getCRO(uint16_t number) const {
  const auto it = cros.find(number);
  return it == cros.end() ? nullptr : &it->second;
}

std::ostream& operator<<(std::ostream& os, const CCPSequence& sequence) {
  os << "[DEBUG] ccp_xcp::CCPSequence" << std::endl << static_cast<const SequenceBase&>(sequence) << std::endl;
  for (const auto& [number, cro] : sequence.cros)
    os << "########## next CRO ##########" << std::endl << cro << std::endl;
  return os;
}

}  // namespace ccp_xcp
