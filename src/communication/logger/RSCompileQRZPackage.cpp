#include "communication/logger/RSCompileQRZPackage.h"

#include "protocol/QDPResponseQRZLog.h"

namespace RequestState {

void RSCompileQRZPackage::readResponseMessage(const QDPMessageResponse& response) {
  std::lock_guard lock(stateMutex_);
  if (state_ == RS_UNUSED) return;
  readResponseMessageNoMutex(response);
  if (state_ != RS_FINISHED && state_ != RS_FAILED) return;
  const QDPResponseQRZLog<QDPMessageBase::QDPID_COMPILE_QRZ_PACKAGE> parsed(
      response.getStatus(), response.getPayload(0), response.getPayloadSize());
  if (!parsed.isValid()) {
    state_ = RS_FAILED;
    return;
  }
  compileLog_ = parsed.getLog();
  if (state_ == RS_FAILED) errorInfo_ = parsed.getLog();
  packagePath_ = parsed.getPackageFile();
  logInfo("RequestState::RSCompileQRZPackage::readResponseMessage", "COMPILE_QRZ_PACKAGE OK");
}

}  // namespace RequestState
