#include "communication/logger/RSGetLogReport.h"

#include "protocol/QDPResponseTemplates.h"

namespace RequestState {

RSGetLogReport::RSGetLogReport() : RSProgressRequest(QDPMessageBase::QDPID_GETLOGREPORT) {}

void RSGetLogReport::readResultNoMutex(const QDPMessageResponse& response) {
  if (state_ != RS_FINISHED || response.getPayloadSize() == 0) return;
  const Simple2SMessageResponse<QDPMessageBase::QDPID_GETLOGREPORT, uint8_t, 1> parsed(
      response.getStatus(), response.getPayload(0), response.getPayloadSize());
  if (!parsed.isValid()) {
    state_ = RS_FAILED;
    return;
  }
  report_ = parsed.getText();
  logInfo("RequestState::RSGetLogReport::readResponseMessage", "GETLOGREPORT OK");
}

std::string RSGetLogReport::getReport() {
  std::lock_guard lock(stateMutex_);
  return report_;
}

}  // namespace RequestState
