/*
 * Narrows the general cluster check to CAN.
 */
#include "busdb/model/fibex/CanCluster.h"

#include "busdb/model/TypeIds.h"

namespace KRNXClientParser::FIBEX {

CanCluster::CanCluster() : Cluster(TypeId::FIBEX_CAN_CLUSTER) {}

CanCluster::~CanCluster() = default;

// The base check still applies, so a CAN cluster without a known bit-counting policy is invalid.
bool CanCluster::isValid() const { return Cluster::isValid() && getProtocol() == kCan; }

}  // namespace KRNXClientParser::FIBEX
