#pragma once

#include "busdb/model/TypeIds.h"
#include "busdb/model/fibex/Cluster.h"

namespace KRNXClientParser::FIBEX {

// A CLUSTER read by the LIN reader; valid only when its PROTOCOL is LIN.
class LinCluster : public Cluster {
 public:
  static constexpr int32_t kTypeId = TypeId::FIBEX_LIN_CLUSTER;
  LinCluster();
  ~LinCluster() override;
  bool isValid() const override;
};

}  // namespace KRNXClientParser::FIBEX
