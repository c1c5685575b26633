#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "busdb/model/ChildList.h"
#include "busdb/model/MappedAbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/fibex/FrameTriggering.h"
#include "busdb/model/fibex/PduTriggering.h"

namespace KRNXClientParser::FIBEX {

// A CHANNEL: the frames it carries (frame triggerings) and its PDU triggerings.
class FIBEXChannel : public MappedAbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_CHANNEL;
  FIBEXChannel();
  ~FIBEXChannel() override;
  bool keepChild(IValidateable* child) override;

  // In document order; the pointers stay owned by this object.
  std::vector<PduTriggering*> getPduTriggerings() const;
  // In document order; the pointers stay owned by this object.
  std::vector<FrameTriggering*> getFrameTriggerings() const;
  // The same without a copy, valid while the object lives.
  ChildView<FrameTriggering> frameTriggerings() const { return ChildView<FrameTriggering>(frameTriggerings_); }

 private:
  std::vector<std::unique_ptr<PduTriggering>> pduTriggerings_;
  std::vector<std::unique_ptr<FrameTriggering>> frameTriggerings_;
};

}  // namespace KRNXClientParser::FIBEX
