#pragma once

#include <cstdint>
#include <vector>

#include "busdb/model/AbstractReferrableWithChilds.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/CanChannel.h"

namespace KRNXClientParser::Autosar {

// A CAN-CLUSTER-CONDITIONAL: a baud rate and the channels of the cluster in this variant (which
// the ID map holds). Valid with a baud rate other than 0.
class CanClusterConditional : public AbstractReferrableWithChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_CAN_CLUSTER_CONDITIONAL;
  CanClusterConditional();
  ~CanClusterConditional() override;
  bool isValid() const override { return baudrate_ != 0; }
  bool keepChild(IValidateable* child) override;

  int64_t getBaudrate() const { return baudrate_; }
  void setBaudrate(int64_t baudrate) { baudrate_ = baudrate; }
  std::vector<CanChannel*> getCanChannels() const { return canChannels_; }

 private:
  int64_t baudrate_ = 0;
  std::vector<CanChannel*> canChannels_;  // held by the ID map
};

}  // namespace KRNXClientParser::Autosar
