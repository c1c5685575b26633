#include "communication/logger/RSXCPDeviceAnalysis.h"

#include "protocol/QDPNames.h"
#include "protocol/QDPResponseXCPDeviceAnalysis.h"

namespace RequestState {

RSXCPDeviceAnalysis::RSXCPDeviceAnalysis(XCPDeviceInfo& deviceInfo, ccp_xcp::XCPEventChannelList& eventChannels,
                                         std::string& configText1, std::string& configText2)
    : RSProgressRequest(QDPMessageBase::QDPID_XCP_DEVICE_ANALYSIS),
      deviceInfo_(deviceInfo),
      eventChannels_(eventChannels),
      configText1_(configText1),
      configText2_(configText2) {}

void RSXCPDeviceAnalysis::readResponseMessage(const QDPMessageResponse& response) {
  bool notify = false;
  std::string progressLine;
  {
    std::lock_guard lock(stateMutex_);
    if (state_ == RS_UNUSED) return;
    const QDPResponseXCPDeviceAnalysis parsed(response.getStatus(), response.getPayload(0),
                                              response.getPayloadSize());
    if (parsed.isValid() && parsed.getType() == QDPResponseXCPDeviceAnalysis::EVENTCHANNEL) {
      const XcpEventChannelInfo& info = parsed.getEventChannel();
      ccp_xcp::XcpEventChannel channel;
      channel.channelNo = info.ChNo;
      channel.maxDaqNo = info.maxDaq;
      channel.timeCycle = info.tCycle;
      channel.timeUnit = info.tUnit;
      channel.priority = info.prio;
      eventChannels_.push_back(channel);
      // An event channel is the analysis' progress: it keeps the wait alive and reaches the
      // progress listeners.
      notify = readProgressNoMutex(response, progressLine);
    } else {
      readResponseMessageNoMutex(response);
      if (!parsed.isValid()) {
        if (state_ == RS_FINISHED) {
          state_ = RS_FAILED;
          errorInfo_.clear();
          logError("RequestState::RSXCPDeviceAnalysis::readResponseMessage",
                   "XCP device analysis answer does not decode");
        }
      } else if (parsed.getType() == QDPResponseXCPDeviceAnalysis::CONFIG) {
        configText1_ = parsed.getText1();
        configText2_ = parsed.getText2();
        if (response.getStatus() == QDPSTATUS_OK) {
          const XcpEcuConfig& ecu = parsed.getEcuConfig();
          deviceInfo_.addressGranularity = ecu.ag;
          deviceInfo_.maxCto = ecu.maxCto;
          deviceInfo_.maxDto = ecu.maxDto;
          deviceInfo_.daqConfigType = ecu.daqConfigType;
          deviceInfo_.overloadIndicationType = ecu.overloadIndicationType;
          deviceInfo_.maxDaq = ecu.maxDaq;
          deviceInfo_.maxEventChannel = ecu.maxEventChannel;
          deviceInfo_.minDaq = ecu.minDaq;
          deviceInfo_.optimasationType = ecu.odtOptimisationType;
          deviceInfo_.addressExtensionType = ecu.daqAddressExtension;
          deviceInfo_.identificationFieldType = ecu.identFieldType;
          deviceInfo_.slaveBlockMode = ecu.slaveBlock;
          deviceInfo_.prescalerSupported = ecu.prescalerSupported;
          deviceInfo_.resumeSupported = ecu.resumeSupported;
          deviceInfo_.timeStampSupported = ecu.timestampSupported;
          deviceInfo_.pidOffSupported = ecu.pidOffSupported;
        }
      }
    }
  }
  logProgress(progressLine);
  if (notify) notifyListeners();
}

}  // namespace RequestState
