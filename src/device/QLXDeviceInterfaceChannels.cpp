#include "device/QLXDeviceInterface.h"

#include "device/QLXMember.h"
#include "rdb/QLXRdbMerger.h"
#include "rdb/QLXTbl.h"

void QLXDeviceInterface::addMemberToQLXTbl(QLXMember&, bool, QLXRdbMerger&, QLXTbl&) {}
void QLXDeviceInterface::calculateChannelOffsets(QLXTbl) {}
QLXDeviceInterface::MemberSpanLists QLXDeviceInterface::calculateSectionsStartIdOnQLXDevices(
    const std::vector<DataSpan>&) {
  return {};
}
bool QLXDeviceInterface::parseFakeEventComment(const std::string&, int32_t&, uint64_t&) { return false; }
