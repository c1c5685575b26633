#pragma once

#include <string>

#include "communication/logger/RequestStateBase.h"
#include "protocol/QDPMessageBase.h"

namespace RequestState {

// The logger's mainboard number, written into the caller's text; an answer that does not
// decode fails the request.
class RSGetDeviceMbnr : public RequestStateBase<QDPMessageBase::QDPID_GET_DEVICE_MBN> {
 public:
  explicit RSGetDeviceMbnr(std::string& mainboardNumber) : mainboardNumber_(mainboardNumber) {}
  void readResponseMessage(const QDPMessageResponse& response) override;

 private:
  std::string& mainboardNumber_;
};

}  // namespace RequestState
