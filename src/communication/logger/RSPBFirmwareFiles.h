#pragma once

#include <string>

#include "communication/logger/RequestStateBase.h"
#include "protocol/QDPMessageBase.h"

namespace RequestState {

// The power-backup firmware files the logger holds: the first file's name and the version
// within it (at most 11 characters after its first "-", from its start without one).
class RSPBFirmwareFiles : public RequestStateBase<QDPMessageBase::QDPID_PBU_GET_FIRMWARE_FILES> {
 public:
  void readResponseMessage(const QDPMessageResponse& response) override;
  std::string getFirmwareFileName();
  std::string getFirmwareVersion();

 private:
  std::string firmwareFileName_;
  std::string firmwareVersion_;
};

}  // namespace RequestState
