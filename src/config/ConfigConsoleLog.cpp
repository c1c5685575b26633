#include "config/ConfigConsoleLog.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex configConsoleLogMutex;
ConfigConsoleLog::Sink configConsoleLogSink;

}  // namespace

void ConfigConsoleLog::write(Level level, std::string_view operation, std::string_view text, bool toStandardError) {
  std::string line = level == Level::Error ? "[ERROR] " : level == Level::Warning ? "[WARNING] " : "[INFO] ";
  line.append(operation);
  line += "() ";
  line.append(text);
  std::lock_guard<std::mutex> lock(configConsoleLogMutex);
  if (configConsoleLogSink) {
    configConsoleLogSink(toStandardError, line);
    return;
  }
  line += '\n';
  std::FILE* out = toStandardError ? stderr : stdout;
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

ConfigConsoleLog::Sink ConfigConsoleLog::setSink(Sink sink) {
  std::lock_guard<std::mutex> lock(configConsoleLogMutex);
  std::swap(sink, configConsoleLogSink);
  return sink;
}
