#include "busdb/model/fibex/LinCluster.h"

#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

LinCluster::LinCluster() : Cluster(TypeId::FIBEX_LIN_CLUSTER) {}

LinCluster::~LinCluster() = default;

bool LinCluster::isValid() const { return Cluster::isValid() && getProtocol() == kLin; }

}  // namespace KRNXClientParser::FIBEX
