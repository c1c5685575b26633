#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "common/ClientLogHandler.h"
#include "support/CapturedLines.h"

namespace testsupport {

// Collects the client-log lines written, from any thread, while it lives (one at a time per
// process).
class LogCapture {
 public:
  LogCapture() {
    captured().take();
    ClientLogHandler::addLogListener(&LogCapture::add);
  }
  ~LogCapture() { ClientLogHandler::removeLogListener(&LogCapture::add); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The lines logged since the last take (or since the capture began).
  std::vector<std::string> take() {
    collect();
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> fresh(all_.begin() + static_cast<std::ptrdiff_t>(taken_), all_.end());
    taken_ = all_.size();
    return fresh;
  }
  // Every line logged while the capture lives.
  std::vector<std::string> lines() {
    collect();
    std::lock_guard<std::mutex> lock(mutex_);
    return all_;
  }
  // Lines that contain the text.
  size_t count(const std::string& text) {
    size_t n = 0;
    for (const std::string& line : lines())
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }
  bool contains(const std::string& text) { return count(text) > 0; }
  // Waits until a line holding the text has been logged (also before the call); false when
  // none came within the time-out. For lines that other threads write.
  bool waitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const size_t seen = captured().added();
      if (contains(text)) return true;
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return false;
      if (!captured().waitForMore(seen, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)))
        return contains(text);
    }
  }
  // Whether a line logged since the last take holds the text; those lines count as taken.
  bool takeHolding(const std::string& text) {
    for (const std::string& line : take())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  static CapturedLines& captured() {
    static CapturedLines lines;
    return lines;
  }
  static void add(const char* line) { captured().add(line); }
  void collect() {
    std::vector<std::string> fresh = captured().take();
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::string& line : fresh) all_.push_back(std::move(line));
  }

  std::mutex mutex_;
  std::vector<std::string> all_;
  size_t taken_ = 0;
};

}  // namespace testsupport
