/*
 * Sorts the children of a dynamic part by type id into two separate owned lists, each with its own
 * getter.
 */
#include "busdb/model/fibex/DynamicPart.h"

#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

DynamicPart::DynamicPart() : AbstractReferrableWithChilds(TypeId::FIBEX_DYNAMIC_PART) {}

DynamicPart::~DynamicPart() = default;

bool DynamicPart::keepChild(IValidateable* child) {
  if (child == nullptr) return false;
  // Each list keeps its own order, but how PDU instances and segment positions were interleaved is
  // not recorded. A new child type needs both a list and a case here, otherwise it is refused.
  switch (child->getTypeId()) {
    case TypeId::FIBEX_SWITCHED_PDU_INSTANCE:
      return keepOwned(switchedPduInstances_, child);
    case TypeId::FIBEX_SEGMENT_POSITION:
      return keepOwned(segmentPositions_, child);
    default:
      return false;
  }
}

// Builds a new vector on each call; its pointers must not be deleted by the caller.
std::vector<SwitchedPduInstance*> DynamicPart::getSwitchedPduInstances() const {
  return pointersOf(switchedPduInstances_);
}

std::vector<SegmentPosition*> DynamicPart::getSegmentPositions() const { return pointersOf(segmentPositions_); }

}  // namespace KRNXClientParser::FIBEX
