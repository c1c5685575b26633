#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/LogInstance.h"

namespace Parser {

// The process-wide log of the bus description readers: banners and reader problems, one client
// log line each, with an empty instance name and sub-name. Nothing is kept.
class Logger : public LogInstance {
 public:
  // Problem levels of the readers.
  static constexpr int32_t kError = 0;
  static constexpr int32_t kWarning = 1;
  static constexpr int32_t kInfo = 2;

  // Made on first use, from any thread; lives until the process ends.
  static Logger& getInstance();

  // One INFO line with the text as it is (line breaks stay).
  static void logErrorString(std::string_view text);
  // One line at ERROR (level 0), WARNING (1) or INFO (any other), its text "[E] ", "[W] " or
  // "[I] " followed by the problem's text.
  static void logProblem(int32_t level, std::string_view text);

  virtual ~Logger() = default;
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

 private:
  Logger() = default;
};

// The whole file followed by one NUL byte, for the readers of text. False (buffer unspecified)
// when the file cannot be read or is empty.
bool readTextFile(const std::string& path, std::vector<uint8_t>& buffer);

}  // namespace Parser
