/*
 * Turns channel numbers into text and finds bus type, sub-kind and number in a name. FlexRay has
 * two spellings, one for display and one for formats files, and parseChannelNumber inverts the
 * second. All functions are stateless and report failure through their return value.
 */
#include "device/base/ChannelNames.h"

#include "common/CommonFunc.h"
#include "messages/core/BusTypeNames.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"

namespace {

constexpr int32_t kChannelNamesLastBusType = BUSID_WAKEUPLINE;
constexpr int32_t kChannelNamesLastSubKind = MOSTKIND_OUT;

bool channelNamesIsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string formatChannelNumber(int64_t n, int32_t busType) {
  // The range keeps n - 1 within one byte. Outside it FlexRay numbers are plain decimal, so 257
  // gives "257".
  if (busType == BUSID_FLEXRAY && n >= 1 && n <= 256) {
    return FlexRayExtTraceMessage::channelText(static_cast<uint8_t>(n - 1));
  }
  return std::to_string(n);
}

std::string formatFileChannelNumber(int64_t n, int32_t busType) {
  if (busType == BUSID_FLEXRAY) return std::to_string(n / 2) + (n % 2 == 0 ? 'A' : 'B');
  return std::to_string(n);
}

int32_t findBusTypeByName(std::string_view name) {
  const std::string text(name);
  for (int32_t bus = 0; bus <= kChannelNamesLastBusType; ++bus) {
    if (CommonFunc::startsWith(text, getBusTypeName(bus), false)) return bus;
  }
  return BUSID_UNKNOWN;
}

int32_t findSubKindByName(std::string_view text) {
  const std::string rest(text);
  for (int32_t kind = 0; kind <= kChannelNamesLastSubKind; ++kind) {
    if (CommonFunc::startsWith(rest, getMostFrameKindName(static_cast<uint32_t>(kind)), false)) return kind;
  }
  return MOSTKIND_UNDEF;
}

int64_t parseChannelNumber(std::string_view text, int32_t busType) {
  size_t pos = 0;
  while (pos < text.size() && !channelNamesIsDigit(text[pos])) ++pos;
  if (pos == text.size()) return -1;
  int64_t value = 0;
  // Digits past the limit are still consumed, so pos ends on the FlexRay letter however long the
  // number is.
  for (; pos < text.size() && channelNamesIsDigit(text[pos]); ++pos) {
    // Saturate rather than overflow: any such number is refused by the caller anyway.
    if (value < kChannelNumberTooLarge) value = value * 10 + (text[pos] - '0');
  }
  // The last multiplication can overshoot; cutting back to the exact limit lets the equality tests
  // below recognise it.
  if (value > kChannelNumberTooLarge) value = kChannelNumberTooLarge;
  if (busType != BUSID_FLEXRAY) return value;
  if (pos == text.size()) return -1;
  // Letters are matched in upper case only: "1B" gives 3, "1b" gives -1.
  if (text[pos] == 'A') return value == kChannelNumberTooLarge ? value : value * 2;
  if (text[pos] == 'B') return value == kChannelNumberTooLarge ? value : value * 2 + 1;
  return -1;
}
