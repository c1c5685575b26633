#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "messages/system/SystemMessage.h"

// The logger cluster's network as a text of words (system subtype QLX_NETWORK).
class SystemQlxNetwork : public SystemMessage {
 public:
  // From a record's payload: the bytes after the subtype byte are the text.
  SystemQlxNetwork(uint64_t timeStamp, const uint8_t* payload, size_t payloadLength);
  SystemQlxNetwork(const SystemQlxNetwork& other);
  ~SystemQlxNetwork() override;

  std::unique_ptr<MessageBase> clone() const override;

  // The words in list order, one blank between two, none at the ends.
  static std::string makeText(const std::vector<std::string>& words);
};
