/*
 * Collects the CAN channels of one cluster variant in the order they are offered; a child of
 * another class is refused with false.
 */
#include "busdb/model/autosar/CanClusterConditional.h"

namespace KRNXClientParser::Autosar {

CanClusterConditional::CanClusterConditional()
    : AbstractReferrableWithChilds(TypeId::AUTOSAR_CAN_CLUSTER_CONDITIONAL) {}

CanClusterConditional::~CanClusterConditional() = default;

bool CanClusterConditional::keepChild(IValidateable* child) {
  auto* channel = asModelClass<CanChannel>(child);
  if (channel == nullptr) return false;
  canChannels_.push_back(channel);
  return true;
}

}  // namespace KRNXClientParser::Autosar
