#include "busdb/model/fibex/FIBEXChannel.h"

#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

FIBEXChannel::FIBEXChannel() : MappedAbstractReferrableWithChilds(TypeId::FIBEX_CHANNEL) {}

FIBEXChannel::~FIBEXChannel() {
  pduTriggerings_.clear();
  frameTriggerings_.clear();
}

bool FIBEXChannel::keepChild(IValidateable* child) {
  if (child == nullptr) return false;
  switch (child->getTypeId()) {
    case TypeId::FIBEX_PDU_TRIGGERING:
      return keepOwned(pduTriggerings_, child);
    case TypeId::FIBEX_FRAME_TRIGGERING:
      return keepOwned(frameTriggerings_, child);
    default:
      return false;
  }
}

std::vector<PduTriggering*> FIBEXChannel::getPduTriggerings() const { return pointersOf(pduTriggerings_); }

std::vector<FrameTriggering*> FIBEXChannel::getFrameTriggerings() const { return pointersOf(frameTriggerings_); }

}  // namespace KRNXClientParser::FIBEX
