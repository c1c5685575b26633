#include "busdb/model/fibex/SegmentPosition.h"

#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

SegmentPosition::SegmentPosition() : AbstractReferrableNoChilds(TypeId::FIBEX_SEGMENT_POSITION) {}

SegmentPosition::~SegmentPosition() = default;

}  // namespace KRNXClientParser::FIBEX
