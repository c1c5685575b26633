#include "busdb/model/fibex/StaticPart.h"

#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

StaticPart::StaticPart() : AbstractReferrableWithChilds(TypeId::FIBEX_STATIC_PART) {}

StaticPart::~StaticPart() = default;

bool StaticPart::keepChild(IValidateable* child) {
  if (child == nullptr) return false;
  switch (child->getTypeId()) {
    case TypeId::FIBEX_SEGMENT_POSITION:
      return keepOwned(segmentPositions_, child);
    case TypeId::FIBEX_STATIC_PDU_INSTANCE:
      if (auto* instance = asModelClass<StaticPduInstance>(child)) {
        setStaticPduInstance(instance);
        return true;
      }
      return false;
    default:
      return false;
  }
}

std::vector<SegmentPosition*> StaticPart::getSegmentPositions() const { return pointersOf(segmentPositions_); }

void StaticPart::addSegmentPosition(std::unique_ptr<SegmentPosition> position) {
  if (position) segmentPositions_.push_back(std::move(position));
}

}  // namespace KRNXClientParser::FIBEX
