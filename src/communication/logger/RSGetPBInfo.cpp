#include "communication/logger/RSGetPBInfo.h"

#include "protocol/QDPResponsePBUConnected.h"

namespace RequestState {

void RSGetPBInfo::readResponseMessage(const QDPMessageResponse& response) {
  std::lock_guard lock(stateMutex_);
  if (state_ == RS_UNUSED) return;
  readResponseMessageNoMutex(response);
  if (state_ != RS_FINISHED) return;
  const QDPResponsePBUConnected parsed(response.getStatus(), response.getPayload(0), response.getPayloadSize());
  if (!parsed.isValid()) {
    state_ = RS_FAILED;
    return;
  }
  connected_ = parsed.getConnected() == 1;
  if (!*connected_) return;
  hwVersion_ = versionToString(parsed.getHwVersion());
  swVersion_ = versionToString(parsed.getSwVersion());
  cfgVersion_ = versionToString(parsed.getCfgVersion());
  serialNumber_ = std::to_string(parsed.getSerialNumber());
}

std::optional<bool> RSGetPBInfo::getConnected() {
  std::lock_guard lock(stateMutex_);
  return connected_;
}

}  // namespace RequestState
