#include "conversion/text/ColumnValueTexts.h"

#include "conversion/text/MessageTextFormatter.h"
#include "messages/core/MessageIds.h"

std::string_view getMessageTypeName(uint16_t messageId) {
  // The message layer keeps the one table of these names.
  return getMessageBusName(messageId);
}

std::string formatConverterTimeStamp(uint64_t timeStamp, const std::string& timeZone, uint8_t decimals,
                                     char dateSeparator) {
  TextLine out;
  if (dateSeparator == '.') {
    // Every column list begins with this time stamp: each thread keeps the calendar text of the
    // last second it wrote, so that the lists of one second take the zone's rules once.
    struct Kept {
      std::string timeZone;
      TimeColumnCache column;
    };
    thread_local Kept kept;
    if (kept.timeZone != timeZone) {
      kept.timeZone = timeZone;
      kept.column.reset();
    }
    kept.column.append(out, timeStamp, timeZone, decimals);
  } else {
    MessageTextFormatter::formatTimeColumn(out, timeStamp, timeZone, decimals, dateSeparator);
  }
  return std::string(out.data(), out.size());
}

std::string readIpv4AddressText(const uint8_t*& position) {
  const uint8_t* const bytes = position;
  position += 4;
  return columntexts::madeText<16>([bytes](char* p) {
    for (int i = 0; i < 4; ++i) {
      if (i != 0) *p++ = '.';
      p = textappend::putDecimal(p, bytes[i]);
    }
    return p;
  });
}

std::string readIpv6AddressText(const uint8_t*& position) {
  // Eight groups of four digits, ":" between.
  std::string text(39, ':');
  for (size_t group = 0; group < 8; ++group) {
    textappend::putHexWord(text.data() + 5 * group, static_cast<uint16_t>(position[0] << 8 | position[1]), false);
    position += 2;
  }
  return text;
}

std::string readMacAddressText(const uint8_t*& position) {
  const uint8_t* const bytes = position;
  position += 6;
  return columntexts::hexBytesText(bytes, 6, false, ':');
}
