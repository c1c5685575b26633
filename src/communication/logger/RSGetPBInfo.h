#pragma once

#include <optional>
#include <string>

#include "communication/logger/RequestStateBase.h"
#include "protocol/QDPMessageBase.h"

namespace RequestState {

// The power backup attached to the logger: when connected, its versions ("2.3", "4.5.6.7") and
// serial number in decimal go into the caller's texts.
class RSGetPBInfo : public RequestStateBase<QDPMessageBase::QDPID_PBU_CONNECTED> {
 public:
  RSGetPBInfo(std::string& swVersion, std::string& hwVersion, std::string& cfgVersion, std::string& serialNumber)
      : hwVersion_(hwVersion), swVersion_(swVersion), cfgVersion_(cfgVersion), serialNumber_(serialNumber) {}
  void readResponseMessage(const QDPMessageResponse& response) override;
  std::optional<bool> getConnected();

 private:
  std::optional<bool> connected_;
  std::string& hwVersion_;
  std::string& swVersion_;
  std::string& cfgVersion_;
  std::string& serialNumber_;
};

}  // namespace RequestState
