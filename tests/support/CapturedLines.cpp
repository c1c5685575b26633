#include "support/CapturedLines.h"

#include <utility>

namespace testsupport {

void CapturedLines::add(const char* line) {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.emplace_back(line);
}

std::vector<std::string> CapturedLines::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(lines_, {});
}

}  // namespace testsupport
