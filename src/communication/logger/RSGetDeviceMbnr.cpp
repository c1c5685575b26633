#include "communication/logger/RSGetDeviceMbnr.h"

#include "protocol/QDPResponseTemplates.h"

namespace RequestState {

void RSGetDeviceMbnr::readResponseMessage(const QDPMessageResponse& response) {
  std::lock_guard lock(stateMutex_);
  if (state_ == RS_UNUSED) return;
  readResponseMessageNoMutex(response);
  if (state_ != RS_FINISHED) return;
  const StringMessageResponse<QDPMessageBase::QDPID_GET_DEVICE_MBN, 2> parsed(
      response.getStatus(), response.getPayload(0), response.getPayloadSize());
  if (parsed.isValid()) {
    mainboardNumber_ = parsed.getText();
  } else {
    state_ = RS_FAILED;
  }
}

}  // namespace RequestState
