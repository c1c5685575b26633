#pragma once

#include <string>

#include "communication/logger/RequestStateBase.h"
#include "protocol/QDPMessageBase.h"

namespace RequestState {

// A script package compiled on the logger: its compile log (also for a failed compilation, where
// it becomes the error text) and the package's path, into the caller's texts.
class RSCompileQRZPackage : public RequestStateBase<QDPMessageBase::QDPID_COMPILE_QRZ_PACKAGE> {
 public:
  RSCompileQRZPackage(std::string& compileLog, std::string& packagePath)
      : compileLog_(compileLog), packagePath_(packagePath) {}
  void readResponseMessage(const QDPMessageResponse& response) override;

 private:
  std::string& compileLog_;
  std::string& packagePath_;
};

}  // namespace RequestState
