#pragma once

#include <memory>
#include <vector>

#include "busdb/model/AbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/fibex/SegmentPosition.h"
#include "busdb/model/fibex/StaticPduInstance.h"

namespace KRNXClientParser::FIBEX {

// The STATIC-PART of a multiplexer: the PDU that is always present (the last STATIC-PDU-INSTANCE
// given; it belongs to the ID map, not to this object) and its segment positions.
class StaticPart : public AbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_STATIC_PART;
  StaticPart();
  ~StaticPart() override;
  bool keepChild(IValidateable* child) override;

  StaticPduInstance* getStaticPduInstance() const { return staticPduInstance_; }
  void setStaticPduInstance(StaticPduInstance* instance) { staticPduInstance_ = instance; }
  std::vector<SegmentPosition*> getSegmentPositions() const;
  void addSegmentPosition(std::unique_ptr<SegmentPosition> position);

 private:
  std::vector<std::unique_ptr<SegmentPosition>> segmentPositions_;
  StaticPduInstance* staticPduInstance_ = nullptr;
};

}  // namespace KRNXClientParser::FIBEX
