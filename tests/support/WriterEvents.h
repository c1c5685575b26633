#pragma once

// What the writers' tests share: a listener that notes what a writer reports, and the lines of
// a text file the writers end with CR LF.

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/base/ConversionFileListener.h"
#include "messages/core/MessageBase.h"

namespace testsupport {

// Notes, in order, invalid messages ("invalid FORMAT ID", or "invalid FORMAT" without the
// message ids), markers and requests for a new file.
struct WriterEvents : ostrelin::ConversionFileListener {
  explicit WriterEvents(bool withMessageIds = true) : withMessageIds_(withMessageIds) {}
  void onInvalidMessage(const std::string& formatId, const MessageBase& message) override {
    seen.push_back("invalid " + formatId +
                   (withMessageIds_ ? " " + std::to_string(message.getMessageId()) : std::string()));
  }
  void onMarker(uint16_t number) override { seen.push_back("marker " + std::to_string(number)); }
  void onNewFileRequired() override { seen.push_back("new file"); }
  int32_t onFileExists(const std::string&) override { return 0; }
  std::vector<std::string> seen;

 private:
  bool withMessageIds_;
};

// The lines of a text file with CR LF line ends; an unended rest is marked.
inline std::vector<std::string> crlfLines(const std::string& content) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(content.substr(start, end - start));
  if (start != content.size()) lines.push_back("<unended> " + content.substr(start));
  return lines;
}

}  // namespace testsupport
