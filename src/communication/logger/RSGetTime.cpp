#include "communication/logger/RSGetTime.h"

#include "protocol/QDPResponseTemplates.h"

namespace RequestState {

void RSGetTime::readResponseMessage(const QDPMessageResponse& response) {
  std::lock_guard lock(stateMutex_);
  if (state_ == RS_UNUSED) return;
  readResponseMessageNoMutex(response);
  if (state_ != RS_FINISHED) return;
  const Simple1MessageResponse<QDPMessageBase::QDPID_GETTIME, uint64_t> parsed(
      response.getStatus(), response.getPayload(0), response.getPayloadSize());
  if (!parsed.isValid()) {
    state_ = RS_FAILED;
    return;
  }
  loggerTime_ = parsed.getValue1();
  logInfo("RequestState::RSGetTime::readResponseMessage", "Logger time: " + std::to_string(*loggerTime_));
}

std::optional<uint64_t> RSGetTime::getTime() {
  std::lock_guard lock(stateMutex_);
  return loggerTime_;
}

}  // namespace RequestState
