#include "ccpxcp/DaqListBase.h"

namespace ccp_xcp {

void DaqListBase::init() {
  daqNo = 0;
  name.clear();
  transportId = 0;
  daqLength = 0;
  eventChNo = 0;
  firstPid = 0;
  type = UNKNOWN;
}

std::unique_ptr<DaqListBase> DaqListBase::clone() const {
  auto copy = std::make_unique<DaqListBase>();
  copy->assignDaqListBase(*this);
  return copy;
}

bool DaqListBase::isEqual(const DaqListBase& other) const {
  return daqNo == other.daqNo && name == other.name && transportId == other.transportId &&
         daqLength == other.daqLength && eventChNo == other.eventChNo && firstPid == other.firstPid &&
         type == other.type;
}

void DaqListBase::assignDaqListBase(const DaqListBase& other) {
  daqNo = other.daqNo;
  name = other.name;
  transportId = other.transportId;
  daqLength = other.daqLength;
  eventChNo = other.eventChNo;
  firstPid = other.firstPid;
}

const char* daqListTypeName(DaqListBase::type_t type) {
  switch (type) {
    case DaqListBase::CCP: return "CCP";
    case DaqListBase::XCP: return "XCP";
    case DaqListBase::UNKNOWN: return "UNKNOWN";
    default: return "invalid";
  }
}

std::ostream& operator<<(std::ostream& os, const DaqListBase& list) {
  return os << "[DEBUG] ccp_xcp::DaqListBase"
            << "\ndaqNo=" << list.daqNo << "\ntype=" << daqListTypeName(list.type) << "\nname=" << list.name
            << "\ntransportId=" << list.transportId << "\ndaqLength=" << unsigned{list.daqLength}
            << "\neventChNo=" << list.eventChNo << "\nfirstPid=" << unsigned{list.firstPid};
}

}  // namespace ccp_xcp
