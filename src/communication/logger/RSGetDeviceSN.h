#pragma once

#include <string>

#include "communication/logger/RequestStateBase.h"
#include "protocol/QDPMessageBase.h"

namespace RequestState {

// Serial and article number, written into the caller's texts after an OK answer that decodes.
class RSGetDeviceSN : public RequestStateBase<QDPMessageBase::QDPID_GET_DEVICE_SN> {
 public:
  RSGetDeviceSN(std::string& serialNumber, std::string& articleNumber)
      : serialNumber_(serialNumber), articleNumber_(articleNumber) {}
  void readResponseMessage(const QDPMessageResponse& response) override;

 private:
  std::string& serialNumber_;
  std::string& articleNumber_;
};

}  // namespace RequestState
