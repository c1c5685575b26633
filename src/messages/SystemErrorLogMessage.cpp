/*
 * Copies exactly payloadLength payload bytes into the string given to SystemMessage, so zero bytes
 * stay in the text and the payload buffer is needed only during construction.
 */
#include "messages/SystemErrorLogMessage.h"

SystemErrorLogMessage::SystemErrorLogMessage(uint64_t timeStamp, const uint8_t* payload, size_t payloadLength)
    : SystemMessage(SYSMSG_ERROR_LOG, std::string(reinterpret_cast<const char*>(payload), payloadLength), timeStamp) {}

SystemErrorLogMessage::SystemErrorLogMessage(const SystemErrorLogMessage& other) = default;

SystemErrorLogMessage::~SystemErrorLogMessage() = default;

std::unique_ptr<MessageBase> SystemErrorLogMessage::clone() const { return std::make_unique<SystemErrorLogMessage>(*this); }
