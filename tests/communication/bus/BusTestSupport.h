#pragma once

#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "messages/core/MessageBase.h"
#include "support/LogCapture.h"

namespace bustest {

// A system record (ID 0x80, subtype INFO) with the text, as it goes on the wire.
std::vector<uint8_t> systemRecord(const std::string& text, bool withSync = true);
// A record of the given ID whose payload is `payloadSize` bytes counting up from 0.
std::vector<uint8_t> rawRecord(uint16_t messageId, size_t payloadSize, bool withSync = true);
std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts);
// The text of a system message, or "<ID 0x....>" for any other message.
std::string describe(const MessageBase& message);

// Fills the message factory registry once (the library's start-up does it in production) and
// registers a plain decoder for protocol responses when none is there yet.
void registerFactories();

// Collects what is written to standard error while it lives.
class CapturedStderr {
 public:
  CapturedStderr() : previous_(std::cerr.rdbuf(text_.rdbuf())) {}
  ~CapturedStderr() { std::cerr.rdbuf(previous_); }
  std::string text() const { return text_.str(); }
  size_t count(const std::string& needle) const;

 private:
  std::ostringstream text_;
  std::streambuf* previous_;
};

// Collects what is written to standard output, standard error and the log stream while it
// lives: code under test that must stay off the console leaves all three empty.
class CapturedConsole {
 public:
  CapturedConsole()
      : out_(std::cout.rdbuf(outText_.rdbuf())),
        err_(std::cerr.rdbuf(errText_.rdbuf())),
        log_(std::clog.rdbuf(logText_.rdbuf())) {}
  ~CapturedConsole() {
    std::cout.rdbuf(out_);
    std::cerr.rdbuf(err_);
    std::clog.rdbuf(log_);
  }
  // Everything written to the three streams, each part introduced by the stream's name.
  std::string text() const;

 private:
  std::ostringstream outText_, errText_, logText_;
  std::streambuf* out_;
  std::streambuf* err_;
  std::streambuf* log_;
};

// One client-log line taken apart: level ("ERROR", ...), method and text (without the line
// feed).
struct LogEntry {
  std::string level;
  std::string method;
  std::string text;
};
LogEntry parseLogLine(const std::string& line);

}  // namespace bustest

namespace bustest {

using testsupport::LogCapture;

// Sets the invalid-message mode for the lifetime of the guard.
class ScopedInvalidMessageMode {
 public:
  explicit ScopedInvalidMessageMode(int32_t mode);
  ~ScopedInvalidMessageMode();

 private:
  int32_t previous_;
};

// A loopback port on which nobody listens (bound and released again).
uint16_t closedPort();

}  // namespace bustest
