#include "busdb/model/autosar/FlexRayClusterConditional.h"

namespace KRNXClientParser::Autosar {

FlexRayClusterConditional::FlexRayClusterConditional()
    : AbstractReferrableWithChilds(TypeId::AUTOSAR_FLEXRAY_CLUSTER_CONDITIONAL) {}

FlexRayClusterConditional::~FlexRayClusterConditional() = default;

bool FlexRayClusterConditional::keepChild(IValidateable* child) {
  auto* channel = asModelClass<FlexRayChannel>(child);
  if (channel == nullptr) return false;
  flexRayChannels_.push_back(channel);
  return true;
}

}  // namespace KRNXClientParser::Autosar
