#include "protocol/QDPHandWrittenMessages.h"

// Each group of classes adds its includes and its cases in its own block below; keep the
// blocks apart.

// -- includes: deletion, configuration, network, firmware and CCP/XCP requests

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
