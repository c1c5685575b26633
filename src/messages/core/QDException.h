#pragma once

// Kept header-only: the foundation (time-zone conversion) throws it without linking the
// message layer.

#include <exception>
#include <locale>
#include <sstream>
#include <string>
#include <type_traits>

// General exception of the message classes and the time code; callers build its text
// piece by piece with operator<< and then throw it.
class QDException : public std::exception {
 public:
  // Numbers in the text never take the host's digit grouping, whatever the global locale.
  QDException() { stream_.imbue(std::locale::classic()); }
  QDException(const QDException& other) : std::exception(other) {
    stream_.imbue(std::locale::classic());
    stream_ << other.stream_.str();
  }
  QDException& operator=(const QDException& other) {
    if (this != &other) {
      stream_.str(other.stream_.str());
      stream_.seekp(0, std::ios_base::end);
    }
    return *this;
  }

  // Numbers in decimal; 8-bit integers too (a stream would write them as characters).
  template <class T>
  QDException& operator<<(const T& value) {
    if constexpr (std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char>)
      stream_ << static_cast<int>(value);
    else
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
