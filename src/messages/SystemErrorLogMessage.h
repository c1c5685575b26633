#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "messages/SystemMessage.h"

// An entry of the logger's error log (system subtype ERROR_LOG); the text as the logger wrote it.
class SystemErrorLogMessage : public SystemMessage {
 public:
  // From a record's payload: the bytes after the subtype byte are the text.
  SystemErrorLogMessage(uint64_t timeStamp, const uint8_t* payload, size_t payloadLength);
  SystemErrorLogMessage(const SystemErrorLogMessage& other);
  ~SystemErrorLogMessage() override;

  std::unique_ptr<MessageBase> clone() const override;
};
