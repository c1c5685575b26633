#pragma once

// Kept header-only: the foundation (free-disk-space query, file and zip readers) throws it
// without linking the message layer.

#include <exception>
#include <string>
#include <utility>

// Plain exception with a fixed text.
class QdSimpleException : public std::exception {
 public:
  explicit QdSimpleException(std::string text) : text_(std::move(text)) {}
  explicit QdSimpleException(const std::exception& e) : text_(e.what()) {}
  ~QdSimpleException() override = default;

  const char* what() const noexcept override { return text_.c_str(); }

  // append and assign return the exception itself, so calls can be chained.
  virtual QdSimpleException& append(const std::string& s) {
    text_ += s;
    return *this;
  }
  virtual QdSimpleException& assign(const QdSimpleException& other) {
    text_ = other.text_;
    return *this;
  }
  virtual void clear() { text_.clear(); }

 private:
  std::string text_;
};
