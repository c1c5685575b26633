#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "messages/SystemMessage.h"

// The state of a process on the logger's message bus (system subtype SET_STATE_QDPBUS): the
// text is the process name, ":" and the state.
class SystemSetStateQdpBusMessage : public SystemMessage {
 public:
  // From a record's payload: the bytes after the subtype byte are the text.
  SystemSetStateQdpBusMessage(uint64_t timeStamp, const uint8_t* payload, size_t payloadLength);
  SystemSetStateQdpBusMessage(const SystemSetStateQdpBusMessage& other);
  ~SystemSetStateQdpBusMessage() override;

  std::unique_ptr<MessageBase> clone() const override;

  // Builds the text process + ":" + state.
  SystemSetStateQdpBusMessage(const std::string& process, const std::string& state, uint64_t timeStamp);
};
