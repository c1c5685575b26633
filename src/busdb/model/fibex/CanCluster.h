#pragma once

#include "busdb/model/fibex/Cluster.h"

namespace KRNXClientParser::FIBEX {

// A CLUSTER read by the CAN reader; valid only when its PROTOCOL is CAN.
class CanCluster : public Cluster {
 public:
  CanCluster();
  ~CanCluster() override;
  bool isValid() const override;
};

}  // namespace KRNXClientParser::FIBEX
