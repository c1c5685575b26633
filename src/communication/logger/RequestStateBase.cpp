#include "communication/logger/RequestStateBase.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "protocol/QDPMessageResponse.h"
#include "protocol/QDPNames.h"

namespace RequestState {

const char* stateName(int32_t state) {
  switch (state) {
    case RS_UNUSED:
      return "RS_UNUSED";
    case RS_WAITING:
      return "RS_WAITING";
    case RS_PROGRESS:
      return "RS_PROGRESS";
    case RS_FINISHED:
      return "RS_FINISHED";
    case RS_FAILED:
      return "RS_FAILED";
    default:
      return "RS_UNKNOWN";
  }
}

void RequestStateCore::readResponseMessage(const QDPMessageResponse& response) {
  std::lock_guard lock(stateMutex_);
  // An answer after the waiter gave the state up must not write into released results.
  if (state_ == RS_UNUSED) return;
  readResponseMessageNoMutex(response);
}

void RequestStateCore::readResponseMessageNoMutex(const QDPMessageResponse& response) {
  switch (response.getStatus()) {
    case QDPSTATUS_OK:
      state_ = RS_FINISHED;
      return;
    case QDPSTATUS_PROGRESS:
      state_ = RS_PROGRESS;
      return;
    case QDPSTATUS_ERROR:
      break;
    default:
      // Not available and unknown statuses leave the wait to its time-out.
      return;
  }
  state_ = RS_FAILED;
  const size_t size = response.getPayloadSize();
  if (size >= 1) errorCode_ = response.getPayloadByte(0);
  if (size >= 2) {
    const size_t length = std::min<size_t>(response.getPayloadByte(1), size - 2);
    const char* text = reinterpret_cast<const char*>(response.getPayload(2));
    const size_t used = text == nullptr ? 0 : strnlen(text, length);
    errorInfo_.assign(text == nullptr ? "" : text, used);
  }
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << "Received response for request " << response.getRequestId() << ": Request failed, errorCode: "
     << static_cast<QDPErrorCode>(errorCode_);
  if (!errorInfo_.empty()) os << ", error info: " << errorInfo_;
  if (refusedAsExpectedNoMutex()) {
    logInfo(methodName(), os.str());
  } else {
    logError(methodName(), os.str());
  }
}

bool RequestStateCore::refusedAsExpectedNoMutex() const {
  return unavailableExpected_ && state_ == RS_FAILED && errorCode_ == ERR_ID_NOT_AVAILABLE;
}

bool RequestStateCore::isExpectedRefusal() {
  std::lock_guard lock(stateMutex_);
  return refusedAsExpectedNoMutex();
}

void RequestStateCore::expectUnavailable() {
  std::lock_guard lock(stateMutex_);
  unavailableExpected_ = true;
}

std::string RequestStateCore::methodName() const {
  return "RequestState::RequestStateBase<" + std::to_string(messageId_) + ">::readResponseMessageNoMutex";
}

int32_t RequestStateCore::getState() {
  std::lock_guard lock(stateMutex_);
  return state_;
}

void RequestStateCore::setStateID(int32_t state) {
  std::lock_guard lock(stateMutex_);
  state_ = state;
}

int32_t RequestStateCore::getErrorCode() {
  std::lock_guard lock(stateMutex_);
  return errorCode_;
}

std::string RequestStateCore::getErrorInfo() {
  std::lock_guard lock(stateMutex_);
  return errorInfo_;
}

bool RequestStateCore::getProgressFlag() {
  std::lock_guard lock(progressMutex_);
  return progressFlag_;
}

void RequestStateCore::setProgressFlag(bool flag) {
  std::lock_guard lock(progressMutex_);
  progressFlag_ = flag;
}

}  // namespace RequestState
