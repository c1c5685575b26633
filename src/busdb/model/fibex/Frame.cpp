#include "busdb/model/fibex/Frame.h"

#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

Frame::Frame() : MappedAbstractReferrableWithChilds(TypeId::FIBEX_FRAME) {}

Frame::~Frame() = default;

bool Frame::keepChild(IValidateable* child) {
  if (child == nullptr) return false;
  switch (child->getTypeId()) {
    case TypeId::FIBEX_PDU_INSTANCE:
      return keepOwned(pduInstances_, child);
    default:
      return false;
  }
}

std::vector<PduInstance*> Frame::getPduInstances() const { return pointersOf(pduInstances_); }

}  // namespace KRNXClientParser::FIBEX
