#pragma once

#include "busdb/model/TypeIds.h"
#include "busdb/model/fibex/Cluster.h"

namespace KRNXClientParser::FIBEX {

// A CLUSTER read by the CAN reader; valid only when its PROTOCOL is CAN.
class CanCluster : public Cluster {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_CAN_CLUSTER;
  CanCluster();
  ~CanCluster() override;
  bool isValid() const override;
};

}  // namespace KRNXClientParser::FIBEX
