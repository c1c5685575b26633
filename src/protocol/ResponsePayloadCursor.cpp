#include "protocol/ResponsePayloadCursor.h"

#include <stdexcept>

#include "common/TimeStampTexts.h"
#include "protocol/QDPMessageBase.h"

void checkResponsePayloadSize(size_t size, const char* what) {
  if (size > QDPMessageBase::kMaxResponsePayload) {
    throw std::length_error(std::string(what) + ": payload of " + std::to_string(size) +
                            " bytes exceeds the record's length word");
  }
}

std::ostream& writeUtcSeconds(std::ostream& os, int64_t seconds) {
  std::tm calendar{};
  if (static_cast<int64_t>(static_cast<time_t>(seconds)) != seconds ||
      safeUtcTime(static_cast<time_t>(seconds), calendar) == nullptr) {
    return os << "<no date>";
  }
  return writeDateTime(os, calendar);
}
