#pragma once

#include <map>

#include "communication/logger/RequestStateBase.h"
#include "messages/system/MemoryDeviceTypes.h"
#include "protocol/QDPMessageBase.h"
#include "protocol/QDPResponseGetMemFillLevel.h"

namespace RequestState {

// Fill levels of the logger's five memory devices, by device.
class RSGetMemFillLevel : public RequestStateBase<QDPMessageBase::QDPID_GET_MEM_FILL_LEVEL> {
 public:
  void readResponseMessage(const QDPMessageResponse& response) override;
  std::map<memDev_t, QDPResponseGetMemFillLevel::fillLevel_t> getFillLevels();

 private:
  std::map<memDev_t, QDPResponseGetMemFillLevel::fillLevel_t> fillLevels_;
};

}  // namespace RequestState
