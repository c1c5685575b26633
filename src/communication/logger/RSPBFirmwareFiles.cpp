#include "communication/logger/RSPBFirmwareFiles.h"

#include "protocol/QDPResponseGetPBFirmwareFiles.h"

namespace RequestState {

void RSPBFirmwareFiles::readResponseMessage(const QDPMessageResponse& response) {
  std::lock_guard lock(stateMutex_);
  if (state_ == RS_UNUSED) return;
  readResponseMessageNoMutex(response);
  if (state_ != RS_FINISHED) return;
  const QDPResponseGetPBFirmwareFiles parsed(response.getStatus(), response.getPayload(0), response.getPayloadSize());
  if (!parsed.isValid()) {
    state_ = RS_FAILED;
    return;
  }
  if (parsed.getFiles().empty()) return;
  firmwareFileName_ = parsed.getFiles().front().fileName;
  const size_t dash = firmwareFileName_.find('-');
  const size_t from = dash == std::string::npos ? 0 : dash + 1;
  firmwareVersion_ = firmwareFileName_.substr(from, 11);
}

std::string RSPBFirmwareFiles::getFirmwareFileName() {
  std::lock_guard lock(stateMutex_);
  return firmwareFileName_;
}

std::string RSPBFirmwareFiles::getFirmwareVersion() {
  std::lock_guard lock(stateMutex_);
  return firmwareVersion_;
}

}  // namespace RequestState
