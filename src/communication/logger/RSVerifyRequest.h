#pragma once

#include <string>

#include "communication/logger/RequestStateBase.h"
#include "protocol/QDPMessageBase.h"

namespace RequestState {

// The logger's verdict on an uploaded firmware: verified, or not with the reason.
class RSVerifyRequest : public RequestStateBase<QDPMessageBase::QDPID_FWUPDATE_VERIFY> {
 public:
  void readResponseMessage(const QDPMessageResponse& response) override;
  bool isVerified();
  std::string getVerifyText();

 private:
  bool verified_ = false;
  std::string verifyText_;
};

}  // namespace RequestState
