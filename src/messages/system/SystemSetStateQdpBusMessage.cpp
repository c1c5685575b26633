#include "messages/system/SystemSetStateQdpBusMessage.h"

SystemSetStateQdpBusMessage::SystemSetStateQdpBusMessage(uint64_t timeStamp, const uint8_t* payload, size_t payloadLength)
    : SystemMessage(SYSMSG_SET_STATE_QDPBUS, std::string(reinterpret_cast<const char*>(payload), payloadLength), timeStamp) {}

SystemSetStateQdpBusMessage::SystemSetStateQdpBusMessage(const SystemSetStateQdpBusMessage& other) = default;

SystemSetStateQdpBusMessage::~SystemSetStateQdpBusMessage() = default;

std::unique_ptr<MessageBase> SystemSetStateQdpBusMessage::clone() const { return std::make_unique<SystemSetStateQdpBusMessage>(*this); }

SystemSetStateQdpBusMessage::SystemSetStateQdpBusMessage(const std::string& state, const std::string& process,
                                                         uint64_t timeStamp)
    : SystemMessage(SYSMSG_SET_STATE_QDPBUS, process + ":" + state, timeStamp) {}

std::string SystemSetStateQdpBusMessage::getProcess() const {
  const size_t colon = find(':');
  return colon == npos ? getText() : substr(0, colon);
}

std::string SystemSetStateQdpBusMessage::getState() const {
  const size_t colon = find(':');
  return colon == npos ? getText() : substr(colon + 1);
}
