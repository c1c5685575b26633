#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "messages/system/SystemMessage.h"

// An entry of the logger's error log (system subtype ERROR_LOG); the text as the logger wrote it,
// "<number>:<first text>:<value>:ErrorActive|ErrorInactive:<second text>".
class SystemErrorLogMessage : public SystemMessage {
 public:
  // From a record's payload: the bytes after the subtype byte are the text.
  SystemErrorLogMessage(uint64_t timeStamp, const uint8_t* payload, size_t payloadLength);
  SystemErrorLogMessage(const SystemErrorLogMessage& other);
  ~SystemErrorLogMessage() override;

  std::unique_ptr<MessageBase> clone() const override;

  // The text of an error-log entry: number, first text, value, "ErrorActive" or
  // "ErrorInactive", second text, separated by ":". A ":" inside either text becomes the byte
  // 0xBA, so the fields stay apart.
  static std::string makeText(uint16_t number, const std::string& firstText, bool active,
                              const std::string& secondText, uint64_t value);
};
