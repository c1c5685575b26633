#pragma once

#include <cstdint>
#include <map>

#include "communication/logger/RequestStateBase.h"
#include "communication/logger/SimpleQLXCluster.h"
#include "protocol/QDPMessageBase.h"

namespace RequestState {

// The ports a logger forwards for the members of its cluster, by mainboard number. Entries too
// short to hold the nine ports, or without a numeric mainboard number, are skipped; the results
// change only when an answer decodes.
class RSGetForwardedPorts : public RequestStateBase<QDPMessageBase::QDPID_GET_FORWARDED_PORTS> {
 public:
  void readResponseMessage(const QDPMessageResponse& response) override;
  std::map<int32_t, SimpleQLXCluster> getForwardedPorts();
  bool isWlanMaster();

 private:
  std::map<int32_t, SimpleQLXCluster> clusters_;
  bool wlanMaster_ = false;
};

}  // namespace RequestState
