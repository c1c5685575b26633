#include "messages/system/SystemNMLMessage.h"

SystemNMLMessage::SystemNMLMessage(uint64_t timeStamp, const uint8_t* payload, size_t payloadLength)
    : SystemMessage(SYSMSG_NML, std::string(reinterpret_cast<const char*>(payload), payloadLength), timeStamp) {
  const std::string& text = getText();
  if (text.size() < 3) return;
  const size_t codeAt = text.find_first_not_of(' ');
  if (codeAt == std::string::npos) return;
  code_ = text[codeAt];
  const size_t detailAt = text.find_first_not_of(' ', codeAt + 1);
  if (detailAt != std::string::npos) detail_ = text.substr(detailAt);
}

SystemNMLMessage::SystemNMLMessage(char code, const std::string& detail, uint64_t timeStamp)
    : SystemMessage(SYSMSG_NML, std::string(1, code) + " " + detail, timeStamp), code_(code), detail_(detail) {}

SystemNMLMessage::SystemNMLMessage(const SystemNMLMessage& other) = default;

SystemNMLMessage::~SystemNMLMessage() = default;

std::unique_ptr<MessageBase> SystemNMLMessage::clone() const { return std::make_unique<SystemNMLMessage>(*this); }
