#include "busdb/model/autosar/FlexRayCluster.h"

namespace KRNXClientParser::Autosar {

FlexRayCluster::FlexRayCluster() : MappedAbstractReferrableWithChilds(TypeId::AUTOSAR_FLEXRAY_CLUSTER) {}

FlexRayCluster::~FlexRayCluster() = default;

bool FlexRayCluster::keepChild(IValidateable* child) {
  if (auto* channel = asModelClass<FlexRayChannel>(child)) {
    flexRayChannels_.push_back(channel);
    return true;
  }
  auto* conditional = asModelClass<FlexRayClusterConditional>(child);
  if (conditional == nullptr) return false;
  if (numberOfStaticSlots_ == 0) numberOfStaticSlots_ = conditional->getNumberOfStaticSlots();
  conditionals_.emplace_back(conditional);
  return true;
}

}  // namespace KRNXClientParser::Autosar
