#pragma once

#include <atomic>
#include <ostream>
#include <string>

#include "common/LogForwarderBuf.h"

// Captures standard output and standard error: while it exists, both streams write into it,
// and each finished line goes to the registered receivers (and, by default, still to the
// console). Destroying it gives both streams back their previous buffers. Nothing in the
// library creates one; code that wants the capture does. Any number of threads may write
// while it exists; it is created and destroyed while no other thread writes to the two
// streams, since swapping a stream's buffer is not safe against its writers.
class LogForwarder : public std::ostream {
 public:
  using LogReceiver = void (*)(const char* line);

  LogForwarder();
  ~LogForwarder() override;
  LogForwarder(const LogForwarder&) = delete;
  LogForwarder& operator=(const LogForwarder&) = delete;

  // Prefixes of forwarded lines: "YYYY-MM-DD hh:mm:ss | " (UTC) and "[TID=nnnn] ". Both off.
  // The switches may be changed while other threads write; a line follows the switches as
  // they are when it is forwarded.
  void setTimePrefix(bool on) { timePrefix_ = on; }
  void setThreadPrefix(bool on) { threadPrefix_ = on; }
  // Whether lines still reach the console (the previous standard-output buffer). On.
  void setEchoToConsole(bool on) { echoToConsole_ = on; }

  // Prefixes the line as set, echoes it and hands it to every receiver. Returns true.
  bool forwardLine(const std::string& line);

  // Process-wide receivers, called in registration order under one lock; a receiver must not
  // add or remove receivers from inside its call.
  static void addLogReceiver(LogReceiver receiver);
  // Removes every entry equal to the function.
  static void removeLogReceiver(LogReceiver receiver);

 private:
  LogForwarderBuf buffer_;
  std::streambuf* previousCout_;
  std::streambuf* previousCerr_;
  std::atomic<bool> timePrefix_{false};
  std::atomic<bool> threadPrefix_{false};
  std::atomic<bool> echoToConsole_{true};
};
