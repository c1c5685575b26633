#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "busdb/model/ChildList.h"
#include "busdb/model/MappedAbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/CanClusterConditional.h"

namespace KRNXClientParser::Autosar {

// A CAN-CLUSTER with its conditionals. A release 3 cluster gives its SPEED and channels
// directly: they go into its first conditional, made for them when it has none (that one is
// kept whatever its baud rate).
class CanCluster : public MappedAbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_CAN_CLUSTER;
  CanCluster();
  ~CanCluster() override;
  bool keepChild(IValidateable* child) override;

  void setBaudrate(int64_t baudrate);
  std::vector<CanClusterConditional*> getConditionals() const { return pointersOf(conditionals_); }

 private:
  CanClusterConditional& firstConditional();

  std::vector<std::unique_ptr<CanClusterConditional>> conditionals_;
};

}  // namespace KRNXClientParser::Autosar
