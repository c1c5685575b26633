#pragma once

#include <cstdint>
#include <string_view>

#include "common/LogInstance.h"

// The lines a build logs about what it leaves out: the first kMaxReportedLines are logged, the
// rest only counted, so that a document with a fault in every frame cannot flood the log.
class BuildReport {
 public:
  static constexpr uint64_t kMaxReportedLines = 100;

  // Lines go out under the writer's identity.
  explicit BuildReport(const LogInstance& writer) : writer_(writer) {}

  void report(LogLevel level, std::string_view method, std::string_view text);
  // One line with the number of lines held back, if any; starts the count again.
  void logUnreported(std::string_view method);

 private:
  const LogInstance& writer_;
  uint64_t reported_ = 0;
};
