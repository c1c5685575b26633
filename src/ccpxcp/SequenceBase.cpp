#include "ccpxcp/SequenceBase.h"

namespace ccp_xcp {

void SequenceBase::init() {
  name.clear();
  sequenceId = 0;
  deviceId = 0;
  startCondition.init();
  executionMode.init();
}

bool SequenceBase::operator==(const SequenceBase& other) const {
  return name == other.name && sequenceId == other.sequenceId && deviceId == other.deviceId &&
         startCondition == other.startCondition && executionMode == other.executionMode;
}

std::ostream& operator<<(std::ostream& os, const SequenceBase& sequence) {
  os << "[DEBUG] ccp_xcp::SequenceBase" << std::endl;
  os << "sequenceId=" << sequence.sequenceId << std::endl;
  os << "deviceId=" << unsigned{sequence.deviceId} << std::endl;
  os << "startCondition:" << std::endl << sequence.startCondition << std::endl;
  return os << "executionMode:" << std::endl << sequence.executionMode;
}

}  // namespace ccp_xcp
