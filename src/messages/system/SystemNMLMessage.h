#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "messages/system/SystemMessage.h"

// A coded NML notice (system subtype NML): the text is a code character, a blank and a detail.
class SystemNMLMessage : public SystemMessage {
 public:
  // The code starts as a blank and the detail empty; a text of at least 3 characters gives the
  // code (its first non-blank character) and the detail (the rest from the next non-blank).
  SystemNMLMessage(uint64_t timeStamp, const uint8_t* payload, size_t payloadLength);
  // The text code, a blank, detail.
  SystemNMLMessage(char code, const std::string& detail, uint64_t timeStamp);
  SystemNMLMessage(const SystemNMLMessage& other);
  ~SystemNMLMessage() override;

  std::unique_ptr<MessageBase> clone() const override;

  char getCode() const { return code_; }
  const std::string& getDetail() const { return detail_; }

 private:
  char code_ = ' ';
  std::string detail_;
};
