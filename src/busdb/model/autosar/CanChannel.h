#pragma once

#include <memory>
#include <vector>

#include "busdb/model/ChildList.h"
#include "busdb/model/MappedAbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/CanFrameTriggering.h"

namespace KRNXClientParser::Autosar {

// A CAN physical channel (release 3 PHYSICAL-CHANNEL, release 4 CAN-PHYSICAL-CHANNEL) with its
// frame triggerings; its PDU and signal triggerings are read but not kept here.
class CanChannel : public MappedAbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_CAN_CHANNEL;
  CanChannel();
  ~CanChannel() override;
  bool keepChild(IValidateable* child) override { return keepOwned(canFrameTriggerings_, child); }

  // In document order; the pointers stay owned by this object.
  std::vector<CanFrameTriggering*> getCanFrameTriggerings() const { return pointersOf(canFrameTriggerings_); }
  ChildView<CanFrameTriggering> canFrameTriggerings() const {
    return ChildView<CanFrameTriggering>(canFrameTriggerings_);
  }

 private:
  std::vector<std::unique_ptr<CanFrameTriggering>> canFrameTriggerings_;
};

}  // namespace KRNXClientParser::Autosar
