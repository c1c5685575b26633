#include "messages/system/SystemQlxNetwork.h"

SystemQlxNetwork::SystemQlxNetwork(uint64_t timeStamp, const uint8_t* payload, size_t payloadLength)
    : SystemMessage(SYSMSG_QLX_NETWORK, std::string(reinterpret_cast<const char*>(payload), payloadLength), timeStamp) {}

SystemQlxNetwork::SystemQlxNetwork(const SystemQlxNetwork& other) = default;

SystemQlxNetwork::~SystemQlxNetwork() = default;

std::unique_ptr<MessageBase> SystemQlxNetwork::clone() const { return std::make_unique<SystemQlxNetwork>(*this); }

std::string SystemQlxNetwork::makeText(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    if (&word != &words.front()) text += ' ';
    text += word;
  }
  return text;
}
