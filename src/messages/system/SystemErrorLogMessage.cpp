/*
 * Carries an error-log entry as plain system text: the constructor takes the payload over
 * unparsed, and makeText composes such a text from its separate fields.
 */
#include "messages/system/SystemErrorLogMessage.h"

#include <algorithm>

namespace {
// Stands for a ":" inside a field.
constexpr char kFieldMark = '\xBA';
}  // namespace

// The explicit length keeps NUL bytes and needs no terminator.
SystemErrorLogMessage::SystemErrorLogMessage(uint64_t timeStamp, const uint8_t* payload, size_t payloadLength)
    : SystemMessage(SYSMSG_ERROR_LOG, std::string(reinterpret_cast<const char*>(payload), payloadLength), timeStamp) {}

SystemErrorLogMessage::SystemErrorLogMessage(const SystemErrorLogMessage& other) = default;

SystemErrorLogMessage::~SystemErrorLogMessage() = default;

std::unique_ptr<MessageBase> SystemErrorLogMessage::clone() const { return std::make_unique<SystemErrorLogMessage>(*this); }

// The value comes last in the parameters but third in the text: 7, "CAN:1", true, "bus off", 42
// gives "7:CAN", the byte 0xBA, "1:42:ErrorActive:bus off".
std::string SystemErrorLogMessage::makeText(uint16_t number, const std::string& firstText, bool active,
                                            const std::string& secondText, uint64_t value) {
  std::string first = firstText;
  std::replace(first.begin(), first.end(), ':', kFieldMark);
  std::string second = secondText;
  std::replace(second.begin(), second.end(), ':', kFieldMark);
  return std::to_string(number) + ":" + first + ":" + std::to_string(value) + ":" +
         (active ? "ErrorActive" : "ErrorInactive") + ":" + second;
}
