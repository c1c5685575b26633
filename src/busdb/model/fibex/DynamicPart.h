#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "busdb/model/AbstractReferrableWithChilds.h"
#include "busdb/model/ChildList.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/fibex/SegmentPosition.h"
#include "busdb/model/fibex/SwitchedPduInstance.h"

namespace KRNXClientParser::FIBEX {

// The DYNAMIC-PART of a multiplexer: the PDUs present for given switch codes.
class DynamicPart : public AbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_DYNAMIC_PART;
  DynamicPart();
  ~DynamicPart() override;
  bool keepChild(IValidateable* child) override;

  // In document order; the pointers stay owned by this object.
  std::vector<SwitchedPduInstance*> getSwitchedPduInstances() const;
  // The same without a copy, valid while the object lives.
  ChildView<SwitchedPduInstance> switchedPduInstances() const {
    return ChildView<SwitchedPduInstance>(switchedPduInstances_);
  }
  // In document order; the pointers stay owned by this object.
  std::vector<SegmentPosition*> getSegmentPositions() const;

 private:
  std::vector<std::unique_ptr<SwitchedPduInstance>> switchedPduInstances_;
  std::vector<std::unique_ptr<SegmentPosition>> segmentPositions_;
};

}  // namespace KRNXClientParser::FIBEX
