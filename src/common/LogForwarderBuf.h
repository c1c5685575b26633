#pragma once

#include <mutex>
#include <streambuf>
#include <string>

class LogForwarder;

// Stream buffer of a LogForwarder: collects characters up to each line feed and hands the
// line (without its line feed) to the forwarder. It has no put area, so every character
// arrives through overflow; reading is not supported.
class LogForwarderBuf : public std::streambuf {
 public:
  explicit LogForwarderBuf(LogForwarder* owner);

 protected:
  int_type overflow(int_type c) override;
  // Reading is not supported: always a blank, nothing consumed.
  int_type underflow() override { return 32; }

 private:
  // Standard output and standard error may be written from several threads at once; the
  // collected line must not be torn apart by that.
  std::mutex mutex_;
  std::string line_;
  LogForwarder* owner_;
};
