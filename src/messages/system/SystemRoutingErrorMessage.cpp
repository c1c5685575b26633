#include "messages/system/SystemRoutingErrorMessage.h"

namespace {
constexpr char kSeparator = '\xBA';
}

SystemRoutingErrorMessage::SystemRoutingErrorMessage(uint64_t timeStamp, const uint8_t* payload, size_t payloadLength)
    : SystemMessage(SYSMSG_ROUTING_ERROR, std::string(reinterpret_cast<const char*>(payload), payloadLength),
                    timeStamp) {
  const std::string& text = getText();
  const size_t first = text.find(kSeparator);
  destination_ = text.substr(0, first);
  if (first == std::string::npos) return;
  // Pieces after the second are ignored.
  const size_t second = text.find(kSeparator, first + 1);
  source_ = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

SystemRoutingErrorMessage::SystemRoutingErrorMessage(const std::string& destination, const std::string& source,
                                                     uint64_t timeStamp)
    : SystemMessage(SYSMSG_ROUTING_ERROR, destination + kSeparator + source, timeStamp),
      destination_(destination),
      source_(source) {}

SystemRoutingErrorMessage::SystemRoutingErrorMessage(uint64_t timeStamp)
    : SystemMessage(SYSMSG_ROUTING_ERROR, std::string(), timeStamp) {}

SystemRoutingErrorMessage::SystemRoutingErrorMessage(const SystemRoutingErrorMessage& other) = default;

SystemRoutingErrorMessage::~SystemRoutingErrorMessage() = default;

std::unique_ptr<MessageBase> SystemRoutingErrorMessage::clone() const {
  return std::make_unique<SystemRoutingErrorMessage>(*this);
}
