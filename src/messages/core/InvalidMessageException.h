#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

// Decoding failure of a trace record. Codes: 1 the message ID has no parse factory, 2 a field
// holds a value outside its enumeration (the text names the enumeration type), 3 the record is
// too short or its lengths disagree (the text names the decoder, or is empty).
class InvalidMessageException : public std::exception {
 public:
  static constexpr int32_t kInvalidMessageId = 1;
  static constexpr int32_t kInvalidEnumValue = 2;
  static constexpr int32_t kInvalidLength = 3;

  InvalidMessageException(int32_t code, std::string text) : code_(code), text_(std::move(text)) {}
  InvalidMessageException(int32_t code, std::string text, int32_t value)
      : code_(code), text_(std::move(text)), value_(value) {}

  int32_t getCode() const { return code_; }
  int32_t getValue() const { return value_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  int32_t code_;
  std::string text_;
  int32_t value_ = 0;
};
