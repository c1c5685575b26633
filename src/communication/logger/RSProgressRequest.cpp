#include "communication/logger/RSProgressRequest.h"

#include "protocol/QDPMessageResponse.h"
#include "protocol/QDPNames.h"

namespace RequestState {

RSProgressRequest::RSProgressRequest(int32_t id) : RequestStateBase<-1>(id) {}

void RSProgressRequest::readResponseMessage(const QDPMessageResponse& response) {
  bool notify = false;
  std::string progressLine;
  {
    std::lock_guard lock(stateMutex_);
    if (state_ == RS_UNUSED) return;
    notify = readProgressNoMutex(response, progressLine);
    readResultNoMutex(response);
  }
  logProgress(progressLine);
  if (notify) notifyListeners();
}

void RSProgressRequest::logProgress(const std::string& progressLine) {
  if (!progressLine.empty()) logInfo("RequestState::RSProgressRequest::readResponseMessageNoMutex", progressLine);
}

bool RSProgressRequest::readProgressNoMutex(const QDPMessageResponse& response, std::string& progressLine) {
  readResponseMessageNoMutex(response);
  if (response.getStatus() != QDPSTATUS_PROGRESS) return false;
  bool notify = false;
  {
    std::lock_guard lock(progressDataMutex_);
    const size_t size = response.getPayloadSize();
    if (size >= 1) progressPercent_ = static_cast<uint8_t>(response.getPayloadByte(0) / progressDivisor_);
    if (size > 2) {
      const size_t length = response.getPayloadByte(1);
      const size_t available = size - 2;
      const size_t used = length < available ? length : available;
      progressDescription_.assign(reinterpret_cast<const char*>(response.getPayload(2)), used);
      if (available >= used + 2) {
        progressValue_ = static_cast<uint16_t>((response.getPayloadByte(2 + used) << 8) |
                                               response.getPayloadByte(3 + used));
      }
      notify = !listeners_.empty();
      state_ = RS_WAITING;
    }
    progressLine = "Progress:" + std::to_string(progressPercent_) + "%, Description: " + progressDescription_;
  }
  {
    std::lock_guard lock(progressMutex_);
    progressFlag_ = true;
  }
  return notify;
}

void RSProgressRequest::notifyListeners() {
  std::vector<ProgressRequestStateListener*> listeners;
  {
    std::lock_guard lock(progressDataMutex_);
    listeners = listeners_;
  }
  for (ProgressRequestStateListener* listener : listeners) listener->onProgress(*this);
}

void RSProgressRequest::addListener(ProgressRequestStateListener* listener) {
  std::lock_guard lock(progressDataMutex_);
  listeners_.push_back(listener);
}

void RSProgressRequest::setProgressDivisor(uint8_t divisor) {
  std::lock_guard lock(progressDataMutex_);
  // A divisor of 0 would divide by zero on the next report.
  progressDivisor_ = divisor == 0 ? 1 : divisor;
}

uint8_t RSProgressRequest::getProgress() {
  std::lock_guard lock(progressDataMutex_);
  return progressPercent_;
}

std::optional<uint16_t> RSProgressRequest::getProgressValue() {
  std::lock_guard lock(progressDataMutex_);
  return progressValue_;
}

std::string RSProgressRequest::getProgressDescription() {
  std::lock_guard lock(progressDataMutex_);
  return progressDescription_;
}

}  // namespace RequestState
