#include "busdb/model/autosar/FlexRayCluster.h"

namespace KRNXClientParser::Autosar {

FlexRayCluster::FlexRayCluster() : MappedAbstractReferrableWithChilds(TypeId::AUTOSAR_FLEXRAY_CLUSTER) {}

FlexRayCluster::~FlexRayCluster() = default;

bool FlexRayCluster::keepChild(IValidateable* child) {
  if (auto* channel = asModelClass<FlexRayChannel>(child)) {
    flexRayChannels_.push_back(channel);
    return true;
  }
  return keepOwned(conditionals_, child);
}

}  // namespace KRNXClientParser::Autosar
