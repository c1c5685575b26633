/*
 * Routes channels and baud rate given directly on a cluster into its first conditional.
 */
#include "busdb/model/autosar/CanCluster.h"

namespace KRNXClientParser::Autosar {

CanCluster::CanCluster() : MappedAbstractReferrableWithChilds(TypeId::AUTOSAR_CAN_CLUSTER) {}

CanCluster::~CanCluster() = default;

CanClusterConditional& CanCluster::firstConditional() {
  // Made on first need, so speed and channels may come in either order and still meet in the same
  // conditional.
  if (conditionals_.empty()) conditionals_.push_back(std::make_unique<CanClusterConditional>());
  return *conditionals_.front();
}

bool CanCluster::keepChild(IValidateable* child) {
  if (asModelClass<CanChannel>(child) != nullptr) return firstConditional().keepChild(child);
  return keepOwned(conditionals_, child);
}

void CanCluster::setBaudrate(int64_t baudrate) { firstConditional().setBaudrate(baudrate); }

}  // namespace KRNXClientParser::Autosar
