#pragma once

#include <cstdint>

#include "busdb/model/TypeIds.h"
#include "busdb/model/fibex/Cluster.h"

namespace KRNXClientParser::FIBEX {

// A CLUSTER read by the FlexRay reader; valid only when its PROTOCOL is FlexRay. Slots above
// its NUMBER-OF-STATIC-SLOTS lie in the dynamic segment.
class FlexRayCluster : public Cluster {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_FLEXRAY_CLUSTER;
  FlexRayCluster();
  ~FlexRayCluster() override;
  bool isValid() const override;

  int32_t getNumberOfStaticSlots() const { return numberOfStaticSlots_; }
  void setNumberOfStaticSlots(int32_t count) { numberOfStaticSlots_ = count; }
  bool isDynamicSlot(int32_t slotId) const { return numberOfStaticSlots_ < slotId; }

 private:
  int32_t numberOfStaticSlots_ = 0;
};

}  // namespace KRNXClientParser::FIBEX
