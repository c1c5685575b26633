#include "busdb/model/autosar/PduTriggering.h"

#include "busdb/model/ReferrableMap.h"
#include "busdb/model/autosar/IPdu.h"

namespace KRNXClientParser::Autosar {

PduTriggering::PduTriggering() : PduRefContainer(TypeId::AUTOSAR_PDU_TRIGGERING) {}

PduTriggering::~PduTriggering() = default;

int64_t PduTriggering::getPduLength(const ReferrableMap& map) const {
  return map.resolveReference<IPdu>(pduRef())->getLength();
}

std::string PduTriggering::getPduShortName(const ReferrableMap& map) const {
  return map.resolveReference<IPdu>(pduRef())->getShortName();
}

}  // namespace KRNXClientParser::Autosar
