#include "communication/logger/RSGetForwardedPorts.h"

#include "protocol/QDPResponseGetForwardedPorts.h"

namespace RequestState {

void RSGetForwardedPorts::readResponseMessage(const QDPMessageResponse& response) {
  std::lock_guard lock(stateMutex_);
  if (state_ == RS_UNUSED) return;
  readResponseMessageNoMutex(response);
  if (state_ != RS_FINISHED) return;
  const QDPResponseGetForwardedPorts parsed(response.getStatus(), response.getPayload(0), response.getPayloadSize());
  if (!parsed.isValid()) {
    state_ = RS_FAILED;
    return;
  }
  if (parsed.getEntries().empty()) {
    // Not a WLAN master: nothing is forwarded, the earlier clusters stay as they were.
    wlanMaster_ = false;
    return;
  }
  std::map<int32_t, SimpleQLXCluster> clusters;
  for (const ForwardedPortEntry& entry : parsed.getEntries()) {
    const auto number = entry.mbnrNumber();
    if (!number || entry.ports.size() < SimpleQLXCluster::kFirstPosition + SimpleQLXCluster::kPortCount) continue;
    SimpleQLXCluster cluster;
    for (size_t i = 0; i < SimpleQLXCluster::kPortCount; ++i) {
      cluster.ports[i] = entry.ports[SimpleQLXCluster::kFirstPosition + i];
    }
    clusters.emplace(*number, cluster);  // the first entry of a number wins
  }
  wlanMaster_ = true;
  clusters_ = std::move(clusters);
}

std::map<int32_t, SimpleQLXCluster> RSGetForwardedPorts::getForwardedPorts() {
  std::lock_guard lock(stateMutex_);
  return clusters_;
}

bool RSGetForwardedPorts::isWlanMaster() {
  std::lock_guard lock(stateMutex_);
  return wlanMaster_;
}

}  // namespace RequestState
