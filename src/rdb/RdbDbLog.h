#pragma once

#include <string>

#include "common/ClientLogHandler.h"

// Lines of the reference database: client log, tag "ReferenceDb::method", no identity.
namespace rdblog {

inline void logError(const std::string& method, const std::string& text) {
  ClientLogHandler::log(LogLevel::Error, "ReferenceDb::" + method, text);
}
inline void logWarning(const std::string& method, const std::string& text) {
  ClientLogHandler::log(LogLevel::Warning, "ReferenceDb::" + method, text);
}
inline void logInfo(const std::string& method, const std::string& text) {
  ClientLogHandler::log(LogLevel::Info, "ReferenceDb::" + method, text);
}

}  // namespace rdblog
