/*
 * Composes one tagged line per call and hands it to the installed sink, or to the console when
 * there is none. useClientLog installs a sink that takes the line apart again, so its tags and its
 * "() " mark must match those in write.
 */
#include "config/ConfigConsoleLog.h"

#include <cstdio>
#include <mutex>
#include <string_view>
#include <utility>

#include "common/ClientLogHandler.h"

namespace {

// Guards the sink and the console output. It is held while the sink runs, so a sink must not call
// write or setSink: one thread cannot lock a std::mutex twice.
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

ConfigConsoleLog::Sink ConfigConsoleLog::useClientLog() {
  return setSink([](bool, const std::string& line) {
    // The line as write composed it: the level tag, the operation, "() " and the text.
    LogLevel level = LogLevel::Info;
    std::string_view rest = line;
    for (const auto& [tag, tagLevel] : {std::pair<std::string_view, LogLevel>{"[ERROR] ", LogLevel::Error},
                                        {"[WARNING] ", LogLevel::Warning},
                                        {"[INFO] ", LogLevel::Info}}) {
      if (rest.substr(0, tag.size()) == tag) {
        level = tagLevel;
        rest.remove_prefix(tag.size());
        break;
      }
    }
    // The first mark ends the operation and a later one stays in the text: "parse() bad" is cut at
    // 5 into "parse" and, from 8 on, "bad".
    const size_t cut = rest.find("() ");
    if (cut == std::string_view::npos) {
      ClientLogHandler::log(level, {}, rest);
    } else {
      ClientLogHandler::log(level, rest.substr(0, cut), rest.substr(cut + 3));
    }
  });
}
