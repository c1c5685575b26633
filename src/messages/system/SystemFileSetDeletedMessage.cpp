#include "messages/system/SystemFileSetDeletedMessage.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "common/StringUtils.h"
#include "messages/system/NgEventTypes.h"
#include "messages/core/StreamFormatGuard.h"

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

const char* const kWrongParameters = "Error, wrong parameters";

// Ranges that overlap or sit next to each other (one ends the cycle before the other starts).
bool touches(const SystemFileSetDeletedMessage::CycleRange& a, const SystemFileSetDeletedMessage::CycleRange& b) {
  // 64 bits, so that cycle 0xFFFFFFFF + 1 does not wrap.
  return uint64_t{a.first} <= uint64_t{b.second} + 1 && uint64_t{b.first} <= uint64_t{a.second} + 1;
}

}  // namespace

SystemFileSetDeletedMessage::SystemFileSetDeletedMessage(uint64_t timeStamp, const uint8_t* payload,
                                                         size_t payloadLength)
    : SystemNgEventMessage(timeStamp, payload, payloadLength) {
  decodeComment();
}

SystemFileSetDeletedMessage::SystemFileSetDeletedMessage(uint64_t timeStamp, uint64_t eventTime,
                                                         const std::string& comment, uint16_t deviceType)
    : SystemNgEventMessage(timeStamp, EVENT_FILE_SET_DELETED, eventTime, "n/a", comment, deviceType, "n/a") {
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

bool SystemFileSetDeletedMessage::addCycleRange(uint32_t first, uint32_t last) {
  // Merged with everything it touches, also ranges that a decoded comment held unmerged; the
  // held ranges change only once the result is known to fit.
  CycleRange merged(first, last);
  std::vector<CycleRange> absorbed;
  for (bool grew = true; grew;) {
    grew = false;
    for (const CycleRange& held : cycleRanges_) {
      if (!touches(held, merged) || std::find(absorbed.begin(), absorbed.end(), held) != absorbed.end()) continue;
      absorbed.push_back(held);
      merged = CycleRange(std::min(merged.first, held.first), std::max(merged.second, held.second));
      grew = true;
    }
  }
  if (cycleRanges_.size() - absorbed.size() >= kMaxRanges) return false;
  for (const CycleRange& range : absorbed) cycleRanges_.erase(range);
  cycleRanges_.insert(merged);
  return true;
}

bool SystemFileSetDeletedMessage::buildComment() {
  if (fileSetName_.size() > kMaxNameLength || cycleRanges_.size() > kMaxRanges) {
    fileSetName_ = kWrongParameters;
    setComment(kWrongParameters);
    cycleRanges_.clear();
    return false;
  }
  std::ostringstream comment;
  comment << fileSetName_ << ":";
  printCycleRanges(comment, cycleRanges_);
  setComment(comment.str());
  return true;
}

std::ostream& printCycleRanges(std::ostream& os, const std::set<SystemFileSetDeletedMessage::CycleRange>& ranges) {
  for (auto it = ranges.begin(); it != ranges.end(); ++it) {
    if (it != ranges.begin()) os << ' ';
    printCycleRange(os, *it);
  }
  return os;
}

std::ostream& printCycleRange(std::ostream& os, const SystemFileSetDeletedMessage::CycleRange& range) {
  StreamFormatGuard guard(os);
  os << std::dec << range.first;
  if (range.second != range.first) os << '-' << range.second;
  return os;
}
