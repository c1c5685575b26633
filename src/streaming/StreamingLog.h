#pragma once

#include <string>
#include <string_view>

#include "common/ClientLogHandler.h"

// The streaming library writes each line twice: into its own log (the library's log handler,
// with empty identity fields) and into the client library's log through its export writeLog,
// with the instance name "OnlineStreaming" and the connection's or data thread's name as second
// identity. Any thread may call.
namespace StreamingLog {

inline constexpr const char* kInstanceName = "OnlineStreaming";

// Where the second copy goes: the library's start-up installs the client library's writeLog;
// null (before it, and in tests that do not start the library): no second copy.
using ClientLogWriter = void (*)(const char* text, const char* levelTag, const char* logName, const char* logSubName,
                                 const char* method);
void setClientLogWriter(ClientLogWriter writer);

enum class Copies { Both, OwnOnly, ClientOnly };

void write(LogLevel level, std::string_view identity, std::string_view method, std::string_view text,
           Copies copies = Copies::Both);
inline void info(std::string_view identity, std::string_view method, std::string_view text,
                 Copies copies = Copies::Both) {
  write(LogLevel::Info, identity, method, text, copies);
}
inline void warning(std::string_view identity, std::string_view method, std::string_view text,
                    Copies copies = Copies::Both) {
  write(LogLevel::Warning, identity, method, text, copies);
}
inline void error(std::string_view identity, std::string_view method, std::string_view text,
                  Copies copies = Copies::Both) {
  write(LogLevel::Error, identity, method, text, copies);
}

}  // namespace StreamingLog
