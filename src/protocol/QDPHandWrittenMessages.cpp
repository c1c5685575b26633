#include "protocol/QDPHandWrittenMessages.h"

// Each group of classes adds its includes and its cases in its own block below; keep the
// blocks apart.

// -- includes: deletion, configuration, network, firmware and CCP/XCP requests

// -- includes: memory, ports, CCP/XCP, power-backup and bus responses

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

    // -- responses: event, online parameter, audio, device and configuration

    default:
      return nullptr;
  }
}
