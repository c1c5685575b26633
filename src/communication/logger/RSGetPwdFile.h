#pragma once

#include <optional>
#include <string>

#include "communication/logger/RequestStateBase.h"
#include "protocol/QDPMessageBase.h"

namespace RequestState {

// The logger's password file: a found byte (0: found) and the file's text.
class RSGetPwdFile : public RequestStateBase<QDPMessageBase::QDPID_GET_PWFILE> {
 public:
  void readResponseMessage(const QDPMessageResponse& response) override;
  std::optional<bool> hasPwdFile();
  std::string getPwdFile();

 private:
  std::optional<bool> fileFound_;
  std::string pwdFile_;
};

}  // namespace RequestState
