#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// Thrown by a logger request when the bus proxy's thread has ended by an exception: the link
// is gone for good and the caller (the logger's member object) has to rebuild it.
class KRNXClientException : public std::runtime_error {
 public:
  // Client error 51: the proxy's thread ended by an exception without a text.
  static constexpr int32_t kProxyThreadEnded = 51;
  // Client error 101: as 51, carrying the text the proxy recorded.
  static constexpr int32_t kProxyThreadEndedWithText = 101;

  KRNXClientException(int32_t code, const std::string& text);

  int32_t getErrorCode() const { return code_; }
  const std::string& getErrorText() const { return text_; }

 private:
  int32_t code_;
  std::string text_;
};
