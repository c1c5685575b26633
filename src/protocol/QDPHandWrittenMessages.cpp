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

    default:
      return nullptr;
  }
}
