#pragma once

// Kept header-only: the foundation (time-zone conversion) throws it without linking the
// message layer.

#include <exception>
#include <sstream>
#include <string>

// General exception of the message classes and the time code; callers build its text
// piece by piece with operator<< and then throw it.
class QDException : public std::exception {
 public:
  QDException() = default;
  QDException(const QDException& other) : std::exception(other) { stream_ << other.stream_.str(); }
  QDException& operator=(const QDException& other) {
    if (this != &other) {
      stream_.str(other.stream_.str());
      stream_.seekp(0, std::ios_base::end);
    }
    return *this;
  }

  template <class T>
  QDException& operator<<(const T& value) {
    stream_ << value;
    return *this;
  }

  const char* what() const noexcept override {
    text_ = stream_.str();
    return text_.c_str();
  }

 private:
  std::ostringstream stream_;
  mutable std::string text_;
};
