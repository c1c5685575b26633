#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "messages/system/SystemMessage.h"

// The state of a process on the logger's message bus (system subtype SET_STATE_QDPBUS): the
// text is the process name, ":" and the state.
class SystemSetStateQdpBusMessage : public SystemMessage {
 public:
  // From a record's payload: the bytes after the subtype byte are the text.
  SystemSetStateQdpBusMessage(uint64_t timeStamp, const uint8_t* payload, size_t payloadLength);
  SystemSetStateQdpBusMessage(const SystemSetStateQdpBusMessage& other);
  ~SystemSetStateQdpBusMessage() override;

  // Builds the text process + ":" + state. Note the order: the state comes first.
  SystemSetStateQdpBusMessage(const std::string& state, const std::string& process, uint64_t timeStamp);

  std::unique_ptr<MessageBase> clone() const override;

  // The text up to the first ":", and the text after it; both the whole text when it holds no
  // ":".
  std::string getProcess() const;
  std::string getState() const;
};
