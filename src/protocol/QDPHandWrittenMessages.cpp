#include "protocol/QDPHandWrittenMessages.h"

// Each group of classes adds its includes and its cases in its own block below; keep the
// blocks apart.

// -- includes: deletion, configuration, network, firmware and CCP/XCP requests

// -- includes: memory, ports, CCP/XCP, power-backup and bus responses

// -- includes: event, online parameter, audio, device and configuration responses
#include "protocol/QDPResponseGetActiveFK.h"
#include "protocol/QDPResponseGetAudioList.h"
#include "protocol/QDPResponseGetAvailableCameras.h"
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
    case 0x98:
      return std::make_unique<QDPResponseGetNasStatus>(status, payload, length);

    default:
      return nullptr;
  }
}
