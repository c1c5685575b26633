#include "communication/logger/RSVerifyRequest.h"

#include "protocol/QDPResponseTemplates.h"

namespace RequestState {

void RSVerifyRequest::readResponseMessage(const QDPMessageResponse& response) {
  static constexpr char kMethod[] = "RequestState::RSVerifyRequest::readResponseMessage";
  std::lock_guard lock(stateMutex_);
  if (state_ == RS_UNUSED) return;
  readResponseMessageNoMutex(response);
  verified_ = false;
  if (state_ != RS_FINISHED) return;
  const Simple2SMessageResponse<QDPMessageBase::QDPID_FWUPDATE_VERIFY, uint8_t, 2> parsed(
      response.getStatus(), response.getPayload(0), response.getPayloadSize());
  if (!parsed.isValid()) {
    state_ = RS_FAILED;
    return;
  }
  verified_ = parsed.getValue1() != 0;
  if (verified_) {
    verifyText_.clear();
    logInfo(kMethod, "FWUPDATE_VERIFY - OK");
  } else {
    verifyText_ = parsed.getText();
    logInfo(kMethod, "FWUPDATE_VERIFY - NOK,  " + verifyText_);
  }
}

bool RSVerifyRequest::isVerified() {
  std::lock_guard lock(stateMutex_);
  return verified_;
}

std::string RSVerifyRequest::getVerifyText() {
  std::lock_guard lock(stateMutex_);
  return verifyText_;
}

}  // namespace RequestState
