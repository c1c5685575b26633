#include "messages/system/SystemRCText2.h"

namespace {
constexpr char kLineEnd = '\xFF';
}

SystemRCText2::SystemRCText2(uint64_t timeStamp, const uint8_t* payload, size_t payloadLength)
    : SystemMessage(SYSMSG_RCTEXT2, std::string(reinterpret_cast<const char*>(payload), payloadLength), timeStamp) {
  const std::string& text = getText();
  size_t start = 0;
  for (size_t end = text.find(kLineEnd); end != std::string::npos; end = text.find(kLineEnd, start)) {
    lines_.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start < text.size()) lines_.push_back(text.substr(start));
}

SystemRCText2::SystemRCText2(const std::vector<std::string>& lines, uint64_t timeStamp)
    : SystemMessage(SYSMSG_RCTEXT2, std::string(), timeStamp), lines_(lines) {
  std::string text;
  for (const std::string& line : lines_) {
    if (&line != &lines_.front()) text += kLineEnd;
    text += line;
  }
  setText(text);
}

SystemRCText2::SystemRCText2(const SystemRCText2& other) = default;

SystemRCText2::~SystemRCText2() = default;

std::unique_ptr<MessageBase> SystemRCText2::clone() const { return std::make_unique<SystemRCText2>(*this); }
