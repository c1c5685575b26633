#include "communication/logger/RSGetKeyForSeed.h"

#include "protocol/QDPResponseGetKeyForSeed.h"

namespace RequestState {

RSGetKeyForSeed::RSGetKeyForSeed() : RSProgressRequest(QDPMessageBase::QDPID_GET_KEY_FOR_SEED) {}

void RSGetKeyForSeed::readResultNoMutex(const QDPMessageResponse& response) {
  const QDPResponseGetKeyForSeed parsed(response.getStatus(), response.getPayload(0), response.getPayloadSize());
  seedKeyErrorType_ = QDPResponseGetKeyForSeed::kNoSeedKeyErrorType;
  if (state_ == RS_FAILED) {
    seedKeyErrorType_ = parsed.getSeedKeyErrorType();
    return;
  }
  if (state_ != RS_FINISHED) return;
  if (!parsed.isValid()) {
    state_ = RS_FAILED;
    errorInfo_.clear();
    logError("RequestState::RSGetKeyForSeed::readResponseMessage", "GET_KEY_FOR_SEED answer does not decode");
    return;
  }
  const std::vector<uint8_t> key = parsed.getKey();
  key_.assign(key.begin(), key.end());
  logInfo("RequestState::RSGetKeyForSeed::readResponseMessage", "GET_KEY_FOR_SEED OK");
}

std::string RSGetKeyForSeed::getKey() {
  std::lock_guard lock(stateMutex_);
  return key_;
}

uint8_t RSGetKeyForSeed::getErrorType() {
  std::lock_guard lock(stateMutex_);
  return seedKeyErrorType_;
}

}  // namespace RequestState
