#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "busdb/model/ChildList.h"
#include "busdb/model/MappedAbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/FlexRayChannel.h"
#include "busdb/model/autosar/FlexRayClusterConditional.h"

namespace KRNXClientParser::Autosar {

// A FLEXRAY-CLUSTER: its number of static slots, its channels (release 3, held by the ID map)
// and its conditionals (release 4, its own). Release 4 gives the number of static slots in the
// conditional: a cluster without a number of its own takes that of its first conditional that
// has one, so that static slots are told from dynamic ones in both releases.
class FlexRayCluster : public MappedAbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_FLEXRAY_CLUSTER;
  FlexRayCluster();
  ~FlexRayCluster() override;
  bool keepChild(IValidateable* child) override;

  int32_t getNumberOfStaticSlots() const { return numberOfStaticSlots_; }
  void setNumberOfStaticSlots(int32_t slots) { numberOfStaticSlots_ = slots; }
  // A slot above the static ones lies in the dynamic segment.
  bool isDynamicSlot(int32_t slotId) const { return slotId > numberOfStaticSlots_; }
  std::vector<FlexRayChannel*> getFlexRayChannels() const { return flexRayChannels_; }
  const std::vector<FlexRayChannel*>& flexRayChannels() const { return flexRayChannels_; }
  std::vector<FlexRayClusterConditional*> getFlexRayClusterConditionals() const { return pointersOf(conditionals_); }
  ChildView<FlexRayClusterConditional> flexRayClusterConditionals() const {
    return ChildView<FlexRayClusterConditional>(conditionals_);
  }

 private:
  int32_t numberOfStaticSlots_ = 0;
  std::vector<FlexRayChannel*> flexRayChannels_;  // held by the ID map
  std::vector<std::unique_ptr<FlexRayClusterConditional>> conditionals_;
};

}  // namespace KRNXClientParser::Autosar
