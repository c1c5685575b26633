/*
 * Keeps lines and their running count under one mutex and wakes waiting threads after each
 * addition.
 */
#include "support/CapturedLines.h"

#include <utility>

namespace testsupport {

void CapturedLines::add(const char* line) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.emplace_back(line);
    ++added_;
  }
  arrived_.notify_all();
}

bool CapturedLines::waitForMore(size_t seen, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // take() leaves added_ alone, so a line that came before the wait, even one already taken,
  // counts.
  return arrived_.wait_for(lock, timeout, [&] { return added_ > seen; });
}

size_t CapturedLines::added() {
  std::lock_guard<std::mutex> lock(mutex_);
  return added_;
}

std::vector<std::string> CapturedLines::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(lines_, {});
}

}  // namespace testsupport
