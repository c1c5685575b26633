#pragma once

#include <map>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

#include "common/StdMutex.h"

class LogForwarder;

// Stream buffer of a LogForwarder: collects characters up to each line feed and hands the
// line (without its line feed) to the forwarder. It has no put area, so every character
// arrives through overflow; reading is not supported. Each writing thread has a line of its
// own, so lines that several threads write at once arrive whole.
class LogForwarderBuf : public std::streambuf {
 public:
  explicit LogForwarderBuf(LogForwarder* owner);

 protected:
  int_type overflow(int_type c) override;
  // Reading is not supported: always a blank, nothing consumed.
  int_type underflow() override { return 32; }

 private:
  // Standard output and standard error may be written from several threads at once, one
  // character at a time: one shared line would mix their characters.
  StdMutex mutex_;
  // The unfinished line of each writing thread; a thread's entry goes when its line is done.
  std::map<std::thread::id, std::string> lines_;
  LogForwarder* owner_;
};
