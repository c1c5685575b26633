#include "communication/logger/RSGetDeviceSN.h"

#include "protocol/QDPResponseTemplates.h"

namespace RequestState {

void RSGetDeviceSN::readResponseMessage(const QDPMessageResponse& response) {
  std::lock_guard lock(stateMutex_);
  if (state_ == RS_UNUSED) return;
  readResponseMessageNoMutex(response);
  if (state_ != RS_FINISHED) return;
  const String2MessageResponse<QDPMessageBase::QDPID_GET_DEVICE_SN> parsed(
      response.getStatus(), response.getPayload(0), response.getPayloadSize());
  if (!parsed.isValid()) {
    state_ = RS_FAILED;
    return;
  }
  serialNumber_ = parsed.getText1();
  articleNumber_ = parsed.getText2();
}

}  // namespace RequestState
