#include "communication/logger/RSGetPwdFile.h"

#include "protocol/QDPResponseTemplates.h"

namespace RequestState {

void RSGetPwdFile::readResponseMessage(const QDPMessageResponse& response) {
  std::lock_guard lock(stateMutex_);
  if (state_ == RS_UNUSED) return;
  readResponseMessageNoMutex(response);
  if (state_ != RS_FINISHED) return;
  const Simple2SMessageResponse<QDPMessageBase::QDPID_GET_PWFILE, uint8_t, 1> parsed(
      response.getStatus(), response.getPayload(0), response.getPayloadSize());
  if (!parsed.isValid()) {
    state_ = RS_FAILED;
    return;
  }
  fileFound_ = parsed.getValue1() == 0;
  pwdFile_ = parsed.getText();
}

std::optional<bool> RSGetPwdFile::hasPwdFile() {
  std::lock_guard lock(stateMutex_);
  return fileFound_;
}

std::string RSGetPwdFile::getPwdFile() {
  std::lock_guard lock(stateMutex_);
  return pwdFile_;
}

}  // namespace RequestState
