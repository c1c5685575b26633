#include "communication/logger/RSGetLssIP.h"

#include "protocol/QDPResponseTemplates.h"

namespace RequestState {

void RSGetLssIP::readResponseMessage(const QDPMessageResponse& response) {
  std::lock_guard lock(stateMutex_);
  if (state_ == RS_UNUSED) return;
  readResponseMessageNoMutex(response);
  if (state_ != RS_FINISHED && state_ != RS_FAILED) return;
  const StringVectorMessageResponse<QDPMessageBase::QDPID_LSS_GET_IPADDR> parsed(
      response.getStatus(), response.getPayload(0), response.getPayloadSize());
  if (!parsed.isValid()) {
    state_ = RS_FAILED;
    return;
  }
  // An error answer decodes with no texts.
  for (const std::string& address : parsed.getTexts()) ipAddresses_.push_back(address);
  logInfo("RequestState::RSGetLssIP::readResponseMessage", "QDPID_LSS_GET_IPADDR OK");
}

}  // namespace RequestState
