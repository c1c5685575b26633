#pragma once

// Kept header-only: the foundation (free-disk-space query, file and zip readers) throws it
// without linking the message layer.

#include <exception>
#include <string>

// Plain exception with a fixed text.
class QdSimpleException : public std::exception {
 public:
  explicit QdSimpleException(std::string text) : text_(std::move(text)) {}
  explicit QdSimpleException(const std::exception& e) : text_(e.what()) {}

  const char* what() const noexcept override { return text_.c_str(); }

  QdSimpleException& append(const std::string& s) {
    text_ += s;
    return *this;
  }
  QdSimpleException& assign(const QdSimpleException& other) {
    text_ = other.text_;
    return *this;
  }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};
