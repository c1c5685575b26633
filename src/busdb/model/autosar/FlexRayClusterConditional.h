#pragma once

#include <cstdint>
#include <vector>

#include "busdb/model/AbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/FlexRayChannel.h"

namespace KRNXClientParser::Autosar {

// A release 4 FLEXRAY-CLUSTER-CONDITIONAL: its baud rate, number of static slots (0 when not
// given) and channels (which the ID map holds). Kept without a baud rate as well: its cluster
// has no other list of channels, and the frames on them do not need it.
class FlexRayClusterConditional : public AbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_FLEXRAY_CLUSTER_CONDITIONAL;
  FlexRayClusterConditional();
  ~FlexRayClusterConditional() override;
  bool keepChild(IValidateable* child) override;

  int64_t getBaudrate() const { return baudrate_; }
  void setBaudrate(int64_t baudrate) { baudrate_ = baudrate; }
  int32_t getNumberOfStaticSlots() const { return numberOfStaticSlots_; }
  void setNumberOfStaticSlots(int32_t slots) { numberOfStaticSlots_ = slots; }
  std::vector<FlexRayChannel*> getFlexRayChannels() const { return flexRayChannels_; }
  const std::vector<FlexRayChannel*>& flexRayChannels() const { return flexRayChannels_; }

 private:
  int64_t baudrate_ = 0;
  int32_t numberOfStaticSlots_ = 0;
  std::vector<FlexRayChannel*> flexRayChannels_;  // held by the ID map
};

}  // namespace KRNXClientParser::Autosar
