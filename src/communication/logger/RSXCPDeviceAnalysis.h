#pragma once

#include <string>

#include "protocol/XCPDeviceInfo.h"
#include "ccpxcp/XCPEventChannelList.h"
#include "communication/logger/RSProgressRequest.h"

namespace RequestState {

// The logger's analysis of an XCP-on-CAN slave. Each event channel the logger reports is
// appended to the caller's list and counts as progress (it keeps the wait alive); the final
// configuration answer corrects the caller's device record (status OK only: the protocol and
// transport versions, the byte order and the CAN settings stay the caller's) and brings two
// texts, which are taken also from an error answer.
//
// The caller's objects are written on the bus proxy's thread while the request waits; the
// caller reads them after the wait. An OK answer that does not decode fails the request: the
// record would otherwise pass as analysed although nothing was read.
class RSXCPDeviceAnalysis : public RSProgressRequest {
 public:
  RSXCPDeviceAnalysis(XCPDeviceInfo& deviceInfo, ccp_xcp::XCPEventChannelList& eventChannels,
                      std::string& configText1, std::string& configText2);

  void readResponseMessage(const QDPMessageResponse& response) override;

 private:
  XCPDeviceInfo& deviceInfo_;
  ccp_xcp::XCPEventChannelList& eventChannels_;
  std::string& configText1_;
  std::string& configText2_;
};

}  // namespace RequestState
