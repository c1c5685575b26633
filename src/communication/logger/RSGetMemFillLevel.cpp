#include "communication/logger/RSGetMemFillLevel.h"

namespace RequestState {

void RSGetMemFillLevel::readResponseMessage(const QDPMessageResponse& response) {
  std::lock_guard lock(stateMutex_);
  if (state_ == RS_UNUSED) return;
  readResponseMessageNoMutex(response);
  if (state_ != RS_FINISHED) return;
  const QDPResponseGetMemFillLevel parsed(response.getStatus(), response.getPayload(0), response.getPayloadSize());
  if (!parsed.isValid()) {
    state_ = RS_FAILED;
    return;
  }
  const auto& levels = parsed.getFillLevels();
  for (size_t device = 0; device < levels.size(); ++device) {
    fillLevels_[static_cast<memDev_t>(device)] = levels[device];
  }
}

std::map<memDev_t, QDPResponseGetMemFillLevel::fillLevel_t> RSGetMemFillLevel::getFillLevels() {
  std::lock_guard lock(stateMutex_);
  return fillLevels_;
}

}  // namespace RequestState
