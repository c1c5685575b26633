#include "ccpxcp/CcpDaqList.h"

#include "ccpxcp/DebugText.h"

namespace ccp_xcp {

void CcpDaqList::init() {
  DaqListBase::init();
  type = CCP;
  eventMutable = true;
  prescaler = 1;
  timeFactor = 0;
  scaleUnit = 0;
}

std::unique_ptr<DaqListBase> CcpDaqList::clone() const {
  auto copy = std::make_unique<CcpDaqList>();
  copy->assignDaqListBase(*this);
  copy->eventMutable = eventMutable;
  copy->prescaler = prescaler;
  copy->timeFactor = timeFactor;
  copy->scaleUnit = scaleUnit;
  return copy;
}

bool CcpDaqList::isEqual(const DaqListBase& other) const {
  if (!DaqListBase::isEqual(other)) return false;
  const auto* o = dynamic_cast<const CcpDaqList*>(&other);
  return o != nullptr && eventMutable == o->eventMutable && prescaler == o->prescaler && timeFactor == o->timeFactor &&
         scaleUnit == o->scaleUnit;
}

std::ostream& operator<<(std::ostream& os, const CcpDaqList& list) {
  os << "[DEBUG] ccp_xcp::CcpDaqList" << std::endl << static_cast<const DaqListBase&>(list) << std::endl;
  os << "eventMutable=" << boolText(list.eventMutable) << std::endl;
  os << "prescaler= " << list.prescaler << std::endl;
  os << "firstPid=" << unsigned{list.firstPid} << std::endl;
  return os << "scaleUnit=" << list.scaleUnit;
}

}  // namespace ccp_xcp
