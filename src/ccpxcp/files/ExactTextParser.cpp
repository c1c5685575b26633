#include "ccpxcp/files/ExactTextParser.h"

#include <cstdio>

#include "ccpxcp/files/CCPXCPReaderBase.h"
#include "common/ClientLogHandler.h"

bool ExactTextParser::reset() {
  sawText_ = false;
  if (reader_ != nullptr) reader_->keywordStarted(this);
  return true;
}

void ExactTextParser::reportUnknown(const char* method, std::string_view message, std::string_view text,
                                    std::string_view suffix) const {
  std::string line(message);
  // The text comes from the file: a line break in it must not start a log line of its own.
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
      line += escaped;
    } else {
      line += c;
    }
  }
  line.append(suffix);
  if (reader_ != nullptr) line += reader_->positionText();
  ClientLogHandler::log(LogLevel::Error, method, line);
}
