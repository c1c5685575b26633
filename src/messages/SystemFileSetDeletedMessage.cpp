#include "messages/SystemFileSetDeletedMessage.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "common/StringUtils.h"

namespace {

// A decimal cycle number at the start of the text; none when there are no digits or they do
// not fit 32 bits. Locale-free. Moves the text past the digits.
std::optional<uint32_t> readCycle(std::string_view& text) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end == text.data() || error != std::errc{}) return std::nullopt;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return value;
}

}  // namespace

SystemFileSetDeletedMessage::SystemFileSetDeletedMessage(uint64_t timeStamp, const uint8_t* payload,
                                                         size_t payloadLength)
    : SystemNgEventMessage(timeStamp, payload, payloadLength) {
  decodeComment();
}

SystemFileSetDeletedMessage::SystemFileSetDeletedMessage(const SystemFileSetDeletedMessage& other) = default;

SystemFileSetDeletedMessage::~SystemFileSetDeletedMessage() = default;

std::unique_ptr<MessageBase> SystemFileSetDeletedMessage::clone() const {
  return std::make_unique<SystemFileSetDeletedMessage>(*this);
}

void SystemFileSetDeletedMessage::decodeComment() {
  const std::vector<std::string> parts = splitByChar(getComment(), ':');
  fileSetName_ = parts[0];
  if (parts.size() < 2) return;
  for (const std::string& piece : splitByChar(parts[1], ' ')) {
    std::string_view rest(piece);
    const std::optional<uint32_t> first = readCycle(rest);
    if (!first) continue;
    std::optional<uint32_t> last = first;
    if (!rest.empty() && rest.find('-') != std::string_view::npos) {
      // The character after the first number is skipped, then the last cycle follows.
      rest.remove_prefix(1);
      last = readCycle(rest);
      if (!last) continue;
    }
    cycleRanges_.emplace(*first, *last);
  }
}
