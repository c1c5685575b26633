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

    // -- responses: event, online parameter, audio, device and configuration

    default:
      return nullptr;
  }
}
