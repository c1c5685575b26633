#include "busdb/model/fibex/FlexRayCluster.h"

#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

FlexRayCluster::FlexRayCluster() : Cluster(TypeId::FIBEX_FLEXRAY_CLUSTER) {}

FlexRayCluster::~FlexRayCluster() = default;

bool FlexRayCluster::isValid() const { return Cluster::isValid() && getProtocol() == kFlexRay; }

}  // namespace KRNXClientParser::FIBEX
