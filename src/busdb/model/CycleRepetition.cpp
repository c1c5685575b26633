#include "busdb/model/CycleRepetition.h"

#include "busdb/model/ModelNumbers.h"

namespace KRNXClientParser {

int32_t normalizeCycleRepetition(int32_t value) {
  switch (value) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 32:
    case 64:
      return value;
    default:
      return kUndefinedCycleRepetition;
  }
}

bool isValidCycleRepetition(int32_t value) { return normalizeCycleRepetition(value) != kUndefinedCycleRepetition; }

int32_t cycleRepetitionFromNumberText(std::string_view text) {
  static constexpr std::string_view kTexts[] = {"1", "2", "4", "8", "16", "32", "64"};
  static constexpr int32_t kValues[] = {1, 2, 4, 8, 16, 32, 64};
  for (size_t i = 0; i < std::size(kTexts); ++i) {
    if (text == kTexts[i]) return kValues[i];
  }
  return kUndefinedCycleRepetition;
}

int32_t cycleRepetitionFromAutosarText(std::string_view text) {
  const size_t hyphen = text.rfind('-');
  if (hyphen == std::string_view::npos) return kUndefinedCycleRepetition;
  return normalizeCycleRepetition(ModelNumbers::lenientInt32(text.substr(hyphen + 1)));
}

std::string cycleRepetitionDisplayText(int32_t value) {
  if (value == kUndefinedCycleRepetition) return "-";
  if (!isValidCycleRepetition(value)) return "Cycle Repetition UNDEF";
  return "Cycle Repetition " + std::to_string(value);
}

std::string cycleRepetitionNumberText(int32_t value) {
  if (!isValidCycleRepetition(value)) return "UNDEF";
  return std::to_string(value);
}

}  // namespace KRNXClientParser
