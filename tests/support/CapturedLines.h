#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// Collects lines from any thread, such as those a log listener receives.
class CapturedLines {
 public:
  void add(const char* line);
  // The lines collected so far; the collection starts empty again.
  std::vector<std::string> take();
  // Waits until a line arrives after `seen` lines have been added in all; false on time-out.
  bool waitForMore(size_t seen, std::chrono::milliseconds timeout);
  size_t added();

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  size_t added_ = 0;
  std::vector<std::string> lines_;
};

}  // namespace testsupport
