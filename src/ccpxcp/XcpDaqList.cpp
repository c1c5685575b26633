#include "ccpxcp/XcpDaqList.h"

#include "ccpxcp/DebugText.h"

namespace ccp_xcp {

void XcpDaqList::init() {
  DaqListBase::init();
  type = XCP;
  supDirection = xcp::daqDirection_t::DAQ;
  cfgDirection = xcp::daqDirection_t::DAQ;
  maxOdt = 0;
  maxOdtEntry = 0;
  eventFixed = false;
  defEventChNo = kNoEventChannel;
  availEventChNo.clear();
  predefined = false;
  prescaler = 1;
  priority = 0;
  enableTimestamp = false;
  switchPidOff = false;
  enableAlternatingMode = false;
  startSynchronously = false;
}

std::unique_ptr<DaqListBase> XcpDaqList::clone() const {
  auto copy = std::make_unique<XcpDaqList>();
  copy->assignDaqListBase(*this);
  copy->supDirection = supDirection;
  copy->cfgDirection = cfgDirection;
  copy->maxOdt = maxOdt;
  copy->maxOdtEntry = maxOdtEntry;
  copy->eventFixed = eventFixed;
  copy->defEventChNo = defEventChNo;
  copy->availEventChNo = availEventChNo;
  copy->predefined = predefined;
  copy->prescaler = prescaler;
  copy->priority = priority;
  copy->enableTimestamp = enableTimestamp;
  copy->switchPidOff = switchPidOff;
  copy->enableAlternatingMode = enableAlternatingMode;
  copy->startSynchronously = startSynchronously;
  return copy;
}

bool XcpDaqList::isEqual(const DaqListBase& other) const {
  if (!DaqListBase::isEqual(other)) return false;
  const auto* o = dynamic_cast<const XcpDaqList*>(&other);
  return o != nullptr && supDirection == o->supDirection && cfgDirection == o->cfgDirection && maxOdt == o->maxOdt &&
         maxOdtEntry == o->maxOdtEntry && eventFixed == o->eventFixed && defEventChNo == o->defEventChNo &&
         availEventChNo == o->availEventChNo && predefined == o->predefined && prescaler == o->prescaler &&
         priority == o->priority && enableTimestamp == o->enableTimestamp && switchPidOff == o->switchPidOff &&
         enableAlternatingMode == o->enableAlternatingMode && startSynchronously == o->startSynchronously;
}

std::ostream& operator<<(std::ostream& os, const XcpDaqList& list) {
  os << "[DEBUG] ccp_xcp::XcpDaqList" << std::endl << static_cast<const DaqListBase&>(list) << std::endl;
  os << "supDirection=" << list.supDirection << std::endl;
  os << "cfgDirection=" << list.cfgDirection << std::endl;
  os << "maxOdt=" << unsigned{list.maxOdt} << std::endl;
  os << "maxOdtEntry=" << unsigned{list.maxOdtEntry} << std::endl;
  os << "eventFixed=" << boolText(list.eventFixed) << std::endl;
  os << "defEventChNo=";
  writeEventChannelNo(os, list.defEventChNo) << std::endl;
  for (size_t i = 0; i < list.availEventChNo.size(); ++i)
    os << "availEventChNo[" << i << "]=" << list.availEventChNo[i] << std::endl;
  os << "predefined=" << boolText(list.predefined) << std::endl;
  os << "prescaler= " << unsigned{list.prescaler} << std::endl;
  os << "priority=" << unsigned{list.priority} << std::endl;
  os << "enableTimestamp=" << boolText(list.enableTimestamp) << std::endl;
  os << "switchPidOff=" << boolText(list.switchPidOff) << std::endl;
  os << "enableAlternatingMode=" << boolText(list.enableAlternatingMode) << std::endl;
  return os << "startSynchronously=" << boolText(list.startSynchronously);
}

}  // namespace ccp_xcp
