#pragma once

#include <exception>
#include <string>
#include <utility>

// Raised when data does not fit a destination buffer that the caller gave; nothing has been
// copied then.
class BufferMismatchException : public std::exception {
 public:
  explicit BufferMismatchException(std::string text) : text_(std::move(text)) {}

  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};
