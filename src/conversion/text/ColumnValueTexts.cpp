#include "conversion/text/ColumnValueTexts.h"

#include <fmt/format.h>

#include "conversion/text/MessageTextFormatter.h"
#include "messages/core/MessageIds.h"

std::string_view getMessageTypeName(uint16_t messageId) {
  // The message layer keeps the one table of these names.
  return getMessageBusName(messageId);
}

std::string formatConverterTimeStamp(uint64_t timeStamp, const std::string& timeZone, uint8_t decimals,
                                     char dateSeparator) {
  TextLine out;
  MessageTextFormatter::formatTimeColumn(out, timeStamp, timeZone, decimals, dateSeparator);
  return fmt::to_string(out);
}

std::string readIpv4AddressText(const uint8_t*& position) {
  const uint8_t* p = position;
  position += 4;
  return fmt::format("{}.{}.{}.{}", p[0], p[1], p[2], p[3]);
}

std::string readIpv6AddressText(const uint8_t*& position) {
  std::string text;
  text.reserve(39);
  for (int group = 0; group < 8; ++group) {
    if (group != 0) text.push_back(':');
    fmt::format_to(std::back_inserter(text), "{:02x}{:02x}", position[0], position[1]);
    position += 2;
  }
  return text;
}

std::string readMacAddressText(const uint8_t*& position) {
  const uint8_t* p = position;
  position += 6;
  return fmt::format("{:02x}:{:02x}:{:02x}:{:02x}:{:02x}:{:02x}", p[0], p[1], p[2], p[3], p[4], p[5]);
}
