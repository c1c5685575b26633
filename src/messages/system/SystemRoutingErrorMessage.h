#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "messages/system/SystemMessage.h"

// A routing error on the logger's message bus (system subtype ROUTING_ERROR): the text is the
// destination name, the byte 0xBA and the source name.
class SystemRoutingErrorMessage : public SystemMessage {
 public:
  SystemRoutingErrorMessage(uint64_t timeStamp, const uint8_t* payload, size_t payloadLength);
  // The text destination, 0xBA, source.
  SystemRoutingErrorMessage(const std::string& destination, const std::string& source, uint64_t timeStamp);
  // Empty text, destination and source.
  explicit SystemRoutingErrorMessage(uint64_t timeStamp);
  SystemRoutingErrorMessage(const SystemRoutingErrorMessage& other);
  ~SystemRoutingErrorMessage() override;

  std::unique_ptr<MessageBase> clone() const override;

  const std::string& getDestination() const { return destination_; }
  const std::string& getSource() const { return source_; }

 private:
  std::string destination_;
  std::string source_;
};
