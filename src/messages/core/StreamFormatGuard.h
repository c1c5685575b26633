#pragma once

#include <ios>
#include <locale>

// Saves a stream's format flags, fill, width, precision and locale, switches it to the classic
// locale (numbers in message texts never take the host's digit grouping), and restores all of
// it when the guard goes out of scope. Every message printer holds one for its line.
class StreamFormatGuard {
 public:
  explicit StreamFormatGuard(std::ios& stream)
      : stream_(stream),
        flags_(stream.flags()),
        fill_(stream.fill()),
        width_(stream.width()),
        precision_(stream.precision()),
        locale_(stream.imbue(std::locale::classic())) {}
  ~StreamFormatGuard() {
    stream_.imbue(locale_);
    stream_.flags(flags_);
    stream_.fill(fill_);
    stream_.width(width_);
    stream_.precision(precision_);
  }
  StreamFormatGuard(const StreamFormatGuard&) = delete;
  StreamFormatGuard& operator=(const StreamFormatGuard&) = delete;

 private:
  std::ios& stream_;
  std::ios::fmtflags flags_;
  char fill_;
  std::streamsize width_;
  std::streamsize precision_;
  std::locale locale_;
};
