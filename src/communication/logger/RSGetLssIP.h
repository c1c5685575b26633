#pragma once

#include <string>
#include <vector>

#include "communication/logger/RequestStateBase.h"
#include "protocol/QDPMessageBase.h"

namespace RequestState {

// The addresses of the logger's storage system, appended to the caller's list.
class RSGetLssIP : public RequestStateBase<QDPMessageBase::QDPID_LSS_GET_IPADDR> {
 public:
  explicit RSGetLssIP(std::vector<std::string>& ipAddresses) : ipAddresses_(ipAddresses) {}
  void readResponseMessage(const QDPMessageResponse& response) override;

 private:
  std::vector<std::string>& ipAddresses_;
};

}  // namespace RequestState
