#include "busdb/ParserLogger.h"

#include <atomic>
#include <mutex>

#include "common/CommonFunc.h"

namespace Parser {

namespace parserlogger_detail {

std::atomic<Logger*> instance{nullptr};

std::mutex& creationMutex() {
  static std::mutex mutex;
  return mutex;
}

// Releases the logger when the process ends.
struct Destroyer {
  ~Destroyer() { delete instance.exchange(nullptr, std::memory_order_acq_rel); }
};

}  // namespace parserlogger_detail

Logger& Logger::getInstance() {
  static parserlogger_detail::Destroyer destroyer;
  Logger* logger = parserlogger_detail::instance.load(std::memory_order_acquire);
  if (logger == nullptr) {
    const std::lock_guard<std::mutex> lock(parserlogger_detail::creationMutex());
    logger = parserlogger_detail::instance.load(std::memory_order_relaxed);
    if (logger == nullptr) {
      logger = new Logger();
      parserlogger_detail::instance.store(logger, std::memory_order_release);
    }
  }
  return *logger;
}

void Logger::logErrorString(std::string_view text) {
  getInstance().logInfo("Parser::Logger::logErrorString", text);
}

void Logger::logProblem(int32_t level, std::string_view text) {
  static constexpr const char* kMethod = "Parser::Logger::logProblem";
  Logger& logger = getInstance();
  switch (level) {
    case kError:
      logger.logError(kMethod, std::string("[E] ").append(text));
      break;
    case kWarning:
      logger.logWarning(kMethod, std::string("[W] ").append(text));
      break;
    default:
      logger.logInfo(kMethod, std::string("[I] ").append(text));
      break;
  }
}

bool readTextFile(const std::string& path, std::vector<uint8_t>& buffer) {
  if (!CommonFunc::readFileToBuffer(path, buffer)) return false;
  buffer.push_back(0);
  return true;
}

}  // namespace Parser
