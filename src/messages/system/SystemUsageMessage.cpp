#include "messages/system/SystemUsageMessage.h"

#include <charconv>
#include <climits>
#include <string>
#include <vector>

#include "common/StringUtils.h"
#include "messages/core/InvalidMessageException.h"

namespace {

const char* const kUsageTypeName = "SystemUsageMessage::devUsage_t";

// One half of an entry: 255 without a "%", else the decimal number before the first "%"
// (leading blanks and a sign allowed, anything after the digits ignored), its low 8 bits.
// A number that is missing or does not fit an int is refused. Locale-free.
uint8_t percentage(const std::string& half) {
  const size_t percent = half.find('%');
  if (percent == std::string::npos) return 255;
  const char* p = half.data();
  const char* const end = half.data() + percent;
  while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')) ++p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = (*p++ == '-');
  unsigned long long magnitude = 0;
  const auto [stop, error] = std::from_chars(p, end, magnitude);
  const unsigned long long limit = negative ? 1ULL + INT_MAX : static_cast<unsigned long long>(INT_MAX);
  if (stop == p || error != std::errc{} || magnitude > limit)
    throw InvalidMessageException(InvalidMessageException::kInvalidEnumValue, kUsageTypeName);
  const long long value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  return static_cast<uint8_t>(static_cast<unsigned long long>(value) & 0xFF);
}

}  // namespace

SystemUsageMessage::SystemUsageMessage(uint64_t timeStamp, const uint8_t* payload, size_t payloadLength)
    : SystemMessage(SYSMSG_USAGE, std::string(reinterpret_cast<const char*>(payload), payloadLength), timeStamp) {
  const std::vector<std::string> entries = splitByChar(getText(), ';');
  if (entries.size() != kDeviceCount + 1) {
    setUnknown();
    return;
  }
  for (size_t i = 0; i < kDeviceCount; ++i) {
    const size_t slash = entries[i].find('/');
    usage_[i].fillLevel = percentage(entries[i].substr(0, slash));
    // An entry without "/" has no second half: not available.
    usage_[i].secondLevel = slash == std::string::npos ? 255 : percentage(entries[i].substr(slash + 1));
  }
}

SystemUsageMessage::SystemUsageMessage(const Usage& usage, uint64_t timeStamp)
    : SystemMessage(SYSMSG_USAGE, makeText(usage), timeStamp), usage_(usage) {}

SystemUsageMessage::SystemUsageMessage(uint64_t timeStamp) : SystemMessage(SYSMSG_USAGE, std::string(), timeStamp) {
  setUnknown();
}

SystemUsageMessage::SystemUsageMessage(const SystemUsageMessage& other) = default;

SystemUsageMessage::~SystemUsageMessage() = default;

std::unique_ptr<MessageBase> SystemUsageMessage::clone() const { return std::make_unique<SystemUsageMessage>(*this); }

std::string SystemUsageMessage::makeText(const Usage& usage) {
  std::string text;
  for (const devUsage_t& entry : usage) {
    if (entry.fillLevel == 255) {
      text += "-/-;";
      continue;
    }
    text += std::to_string(entry.fillLevel) + "%/";
    text += entry.secondLevel == 255 ? std::string("-;") : std::to_string(entry.secondLevel) + "%;";
  }
  return text;
}

void SystemUsageMessage::setUnknown() {
  usage_.fill(devUsage_t{});
  setText(makeText(usage_));
}
