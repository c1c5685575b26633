#include "protocol/QDPHandWrittenMessages.h"

// Each group of classes adds its includes and its cases in its own block below; keep the
// blocks apart.

// -- includes: deletion, configuration, network, firmware and CCP/XCP requests
#include "protocol/QDPRequestFWUpdatePrepare.h"
#include "protocol/QDPRequestGetKeyForSeed.h"
#include "protocol/QDPRequestPBUUpdate.h"
#include "protocol/QDPRequestReConfig.h"
#include "protocol/QDPRequestRmData.h"
#include "protocol/QDPRequestSetAudioFile.h"
#include "protocol/QDPRequestSetCalibrationData.h"
#include "protocol/QDPRequestSetupUsbClient.h"
#include "protocol/QDPRequestSetupWlan.h"
#include "protocol/QDPRequestTerminateNasAccess.h"
#include "protocol/QDPRequestUpdateRecoveredBlock.h"
#include "protocol/QDPRequestUpdateSummary.h"
#include "protocol/QDPRequestXCPDeviceAnalysis.h"

// -- includes: memory, ports, CCP/XCP, power-backup and bus responses
#include "protocol/QDPResponseGetBusNames.h"
#include "protocol/QDPResponseGetForwardedPorts.h"
#include "protocol/QDPResponseGetKeyForSeed.h"
#include "protocol/QDPResponseGetMemFillLevel.h"
#include "protocol/QDPResponseGetNetworkConfig.h"
#include "protocol/QDPResponseGetPBFirmwareFiles.h"
#include "protocol/QDPResponseGetRCMonitorNames.h"
#include "protocol/QDPResponsePBUConnected.h"
#include "protocol/QDPResponseXCPDeviceAnalysis.h"

// -- includes: event, online parameter, audio, device and configuration responses
#include "protocol/QDPResponseGetActiveFK.h"
#include "protocol/QDPResponseGetAudioList.h"
#include "protocol/QDPResponseGetAvailableCameras.h"
#include "protocol/QDPResponseGetCalibrationData.h"
#include "protocol/QDPResponseGetConfigValue.h"
#include "protocol/QDPResponseGetDeviceComponents.h"
#include "protocol/QDPResponseGetErrorList.h"
#include "protocol/QDPResponseGetEventIndex.h"
#include "protocol/QDPResponseGetEventList.h"
#include "protocol/QDPResponseGetLVSignalConfig.h"
#include "protocol/QDPResponseGetMemDevs.h"
#include "protocol/QDPResponseGetNasStatus.h"
#include "protocol/QDPResponseSetCCPXCPOnlinePara.h"
#include "protocol/QDPResponseSetEventIndex.h"

std::unique_ptr<QDPMessageRequest> createHandWrittenRequest(QDPMessageBase::qdpMsgID_t id, const uint8_t* payload,
                                                            size_t length) {
  (void)payload;
  (void)length;
  switch (static_cast<uint32_t>(id)) {
    // -- requests: deletion, configuration, network, firmware and CCP/XCP
    case 0x03:
      return std::make_unique<QDPRequestRmData>(payload, length);
    case 0x07:
      return std::make_unique<QDPRequestReConfig>(payload, length);
    case 0x0E:
      return std::make_unique<QDPRequestFWUpdatePrepare>(payload, length);
    case 0x2B:
      return std::make_unique<QDPRequestGetKeyForSeed>(payload, length);
    case 0x39:
      return std::make_unique<QDPRequestUpdateRecoveredBlock>(payload, length);
    case 0x3A:
      return std::make_unique<QDPRequestUpdateSummary>(payload, length);
    case 0x50:
      return std::make_unique<QDPRequestXCPDeviceAnalysis>(payload, length);
    case 0x57:
      return std::make_unique<QDPRequestSetAudioFile>(payload, length);
    case 0x78:
      return std::make_unique<QDPRequestSetupWlan>(payload, length);
    case 0x79:
      return std::make_unique<QDPRequestSetupUsbClient>(payload, length);
    case 0x8A:
      return std::make_unique<QDPRequestTerminateNasAccess>(payload, length);
    case 0x8E:
      return std::make_unique<QDPRequestSetCalibrationData>(payload, length);
    case 0x9D:
      return std::make_unique<QDPRequestPBUUpdate>(payload, length);

    default:
      return nullptr;
  }
}

std::unique_ptr<QDPMessageResponse> createHandWrittenResponse(QDPMessageBase::qdpMsgID_t id, uint8_t status,
                                                              const uint8_t* payload, size_t length) {
  (void)status;
  (void)payload;
  (void)length;
  switch (static_cast<uint32_t>(id)) {
    // -- responses: memory, ports, CCP/XCP, power-backup and bus
    case QDPMessageBase::QDPID_GET_MEM_FILL_LEVEL:
      return std::make_unique<QDPResponseGetMemFillLevel>(status, payload, length);
    case QDPMessageBase::QDPID_GET_KEY_FOR_SEED:
      return std::make_unique<QDPResponseGetKeyForSeed>(status, payload, length);
    case QDPMessageBase::QDPID_XCP_DEVICE_ANALYSIS:
      return std::make_unique<QDPResponseXCPDeviceAnalysis>(status, payload, length);
    case QDPMessageBase::QDPID_GET_BUSNAMES:
      return std::make_unique<QDPResponseGetBusNames>(status, payload, length);
    case QDPMessageBase::QDPID_GET_RCMONITORNAMES:
      return std::make_unique<QDPResponseGetRCMonitorNames>(status, payload, length);
    case QDPMessageBase::QDPID_GET_NETWORK_CONFIG:
      return std::make_unique<QDPResponseGetNetworkConfig>(status, payload, length);
    case QDPMessageBase::QDPID_GET_FORWARDED_PORTS:
      return std::make_unique<QDPResponseGetForwardedPorts>(status, payload, length);
    case QDPMessageBase::QDPID_PBU_CONNECTED:
      return std::make_unique<QDPResponsePBUConnected>(status, payload, length);
    case QDPMessageBase::QDPID_PBU_GET_FIRMWARE_FILES:
      return std::make_unique<QDPResponseGetPBFirmwareFiles>(status, payload, length);

    // -- responses: event, online parameter, audio, device and configuration
    case 0x13:
      return std::make_unique<QDPResponseGetErrorList>(status, payload, length);
    case 0x19:
      return std::make_unique<QDPResponseGetMemDevs>(status, payload, length);
    case 0x2C:
      return std::make_unique<QDPResponseSetCCPXCPOnlinePara>(status, payload, length);
    case 0x32:
      return std::make_unique<QDPResponseGetEventList>(status, payload, length);
    case 0x54:
      return std::make_unique<QDPResponseGetActiveFK>(status, payload, length);
    case 0x56:
      return std::make_unique<QDPResponseGetAudioList>(status, payload, length);
    case 0x5A:
      return std::make_unique<QDPResponseGetConfigValue>(status, payload, length);
    case 0x60:
      return std::make_unique<QDPResponseGetEventIndex>(status, payload, length);
    case 0x61:
      return std::make_unique<QDPResponseSetEventIndex>(status, payload, length);
    case 0x75:
      return std::make_unique<QDPResponseGetDeviceComponents>(status, payload, length);
    case 0x82:
      return std::make_unique<QDPResponseGetAvailableCameras>(status, payload, length);
    case 0x89:
      return std::make_unique<QDPResponseGetLVSignalConfig>(status, payload, length);
    case 0x8D:
      return std::make_unique<QDPResponseGetCalibrationData>(status, payload, length);
    case 0x98:
      return std::make_unique<QDPResponseGetNasStatus>(status, payload, length);

    default:
      return nullptr;
  }
}
