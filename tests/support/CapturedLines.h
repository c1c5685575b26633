#pragma once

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

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace testsupport
