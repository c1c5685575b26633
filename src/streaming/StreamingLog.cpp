#include "streaming/StreamingLog.h"

#include <atomic>


namespace StreamingLog {
namespace {

std::atomic<ClientLogWriter> clientWriter{nullptr};

const char* levelText(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "[INFO]";
    case LogLevel::Warning: return "[WARNING]";
    case LogLevel::Error: return "[ERROR]";
    case LogLevel::Debug: return "[DEBUG]";
  }
  return "[INFO]";
}

}  // namespace

void setClientLogWriter(ClientLogWriter writer) { clientWriter.store(writer); }

void write(LogLevel level, std::string_view identity, std::string_view method, std::string_view text, Copies copies) {
  if (copies != Copies::ClientOnly) ClientLogHandler::log(level, {}, {}, method, text);
  if (copies == Copies::OwnOnly) return;
  const ClientLogWriter writer = clientWriter.load();
  if (writer == nullptr) return;
  const std::string textCopy(text), identityCopy(identity), methodCopy(method);
  writer(textCopy.c_str(), levelText(level), kInstanceName, identityCopy.c_str(), methodCopy.c_str());
}

}  // namespace StreamingLog
