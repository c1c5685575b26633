/*
 * Checks the text lines made from marker, system message, configuration, time zone, shutdown,
 * temperature and padding records. Small builders assemble a payload, and each table row pairs it
 * with a message id and the whole expected line, so blanks and column widths count too. A row may
 * end with the number of time decimals and a time zone rule. The rows asking for six decimals show
 * which kinds follow that setting: shutdown and padding do, the others stay at four.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "RecordLineCases.h"
#include "messages/core/MessageIds.h"

namespace {

using linecases::expectLines;
using linecases::kTime4;
using linecases::kTime6;
using linecases::textBytes;
using msgtest::append16;
using msgtest::append64;
using msgtest::append8;
using msgtest::appendText;
using msgtest::Bytes;

// Payload that stops after the number. The line then shows the marker time as zero, 01-01-1970,
// rather than leaving it out.
Bytes marker(uint16_t number) {
  Bytes b;
  append16(b, number);
  return b;
}

// The marker time counts microseconds: 5 prints as .000005, and adding 1000000 moves the second
// from 09 to 10.
Bytes marker(uint16_t number, uint64_t markerTime) {
  Bytes b = marker(number);
  append64(b, markerTime);
  return b;
}

Bytes typedText(uint8_t type, const std::string& text) {
  Bytes b;
  append8(b, type);
  appendText(b, text);
  return b;
}

// An empty payload and number 0 both give the bare name without the bar, even when a marker time
// is present. Four decimals are cut, not rounded: in the zone row the same instant reads .0421 in
// front and .042199 behind the bar.
TEST(SystemLinesTest, MarkerLines) {
  expectLines({
      {"bare record", MSGID_MARKER, {}, kTime4 + "  MARKER"},
      {"number 0 hides its time", MSGID_MARKER, marker(0, linecases::kStamp), kTime4 + "  MARKER"},
      {"number without time shows the epoch", MSGID_MARKER, marker(7),
       kTime4 + "  MARKER      | #7  01-01-1970 00:00:00.000000"},
      {"own time with six decimals and dashes", MSGID_MARKER, marker(65535, linecases::kStamp + 1000000),
       kTime4 + "  MARKER      | #65535  05-03-2021 14:07:10.042199"},
      {"keeps four decimals when six are set", MSGID_MARKER, marker(3, 5),
       kTime4 + "  MARKER      | #3  01-01-1970 00:00:00.000005", 6},
      {"both times in the zone", MSGID_MARKER, marker(2, linecases::kStamp),
       "05.03.2021 15:07:09.0421  MARKER      | #2  05-03-2021 15:07:09.042199", 4, linecases::kCentralEuropeRule},
  });
}

// The type byte picks the bracketed name and has gaps: 22 and 128 are named, 23 and 129 are not,
// yet their text still follows. Bytes that can't be printed become one dot each, so "v", line
// feed, 0xE4, "!" gives "v..!".
TEST(SystemLinesTest, SystemMessageLines) {
  const std::string tag = kTime4 + "  SYSTEM MSG  | ";
  expectLines({
      {"info", MSGID_SYSTEMMESSAGE, typedText(0, "hello"), tag + "[INFO] hello"},
      {"line feed and umlaut become dots", MSGID_SYSTEMMESSAGE, typedText(1, "v\n\xE4!"), tag + "[VERSION] v..!"},
      {"debug, empty text", MSGID_SYSTEMMESSAGE, typedText(3, ""), tag + "[DEBUG] "},
      {"error log", MSGID_SYSTEMMESSAGE, typedText(10, "E42"), tag + "[ERROR_LOG] E42"},
      {"separator", MSGID_SYSTEMMESSAGE, typedText(14, "End of header"), tag + "[SEPARATOR] End of header"},
      {"keyboard, last of the low names", MSGID_SYSTEMMESSAGE, typedText(22, "k"), tag + "[KEYBOARD] k"},
      {"23 has no name in the lines", MSGID_SYSTEMMESSAGE, typedText(23, "q"), tag + "[INVALID_SYSTEMMESSAGETYPE] q"},
      {"warning", MSGID_SYSTEMMESSAGE, typedText(128, "w"), tag + "[WARNING] w"},
      {"129", MSGID_SYSTEMMESSAGE, typedText(129, "x"), tag + "[INVALID_SYSTEMMESSAGETYPE] x"},
      {"error", MSGID_SYSTEMMESSAGE, typedText(144, "e"), tag + "[ERROR] e"},
      {"keeps four decimals when six are set", MSGID_SYSTEMMESSAGE, typedText(0, "a"), tag + "[INFO] a", 6},
  });
}

// Unlike system messages, these texts keep line feeds and bytes such as 0xE4. The two extra blanks
// appear for configuration text that doesn't start with a bracket, but not for an empty one. The
// NUL rows pass the length 5, because a string built from the bare literal would end before the
// NUL.
TEST(SystemLinesTest, ConfigurationAndTimeZoneTexts) {
  const std::string config = kTime4 + "  SYS CONFIG  | ";
  const std::string zone = kTime4 + "  TIME ZONE   | ";
  expectLines({
      {"section header follows the bar", MSGID_CONFIGURATIONDATA, textBytes("[General]\nA=1"),
       config + "[General]\nA=1"},
      {"other text after two blanks, copied unchanged", MSGID_CONFIGURATIONDATA, textBytes("x\n\xE4"),
       config + "  x\n\xE4"},
      {"empty configuration", MSGID_CONFIGURATIONDATA, {}, config},
      {"configuration keeps four decimals", MSGID_CONFIGURATIONDATA, textBytes("[a]"), config + "[a]", 6},
      {"zone text unchanged", MSGID_TIMEZONE, textBytes("CET-1CEST\n\xE4"), zone + "CET-1CEST\n\xE4"},
      {"empty zone", MSGID_TIMEZONE, {}, zone},
      // A line handed to a host as a C string would end at a NUL.
      {"NUL of a configuration shows as a dot", MSGID_CONFIGURATIONDATA, textBytes(std::string("[a]\0b", 5)),
       config + "[a].b"},
      {"NUL of a zone shows as a dot", MSGID_TIMEZONE, textBytes(std::string("UTC0\0", 5)), zone + "UTC0."},
      {"zone keeps four decimals", MSGID_TIMEZONE, textBytes("UTC0"), zone + "UTC0", 6},
  });
}

// The first shutdown byte selects the kind and the second leaves the line unchanged; an empty
// payload reads like kind 0. Temperatures are signed 16-bit values, high byte first: 0xFFF4 is
// 65524 - 65536 = -12.
TEST(SystemLinesTest, ShutDownTemperatureAndPaddingLines) {
  const std::string shutdown = kTime4 + "  SHUTDOWN    | ";
  // In the rows below, the degree sign and the "C" are separate literals because a hex escape
  // would otherwise take the C as a further digit.
  const std::string temperature = kTime4 + "  TEMPERATURE | ";
  const std::string padding = kTime4 + "  PADDING     | ";
  expectLines({
      {"shutdown of old loggers reads as now", MSGID_SHUTDOWN, {}, shutdown + "SD_NOW"},
      {"shutdown now", MSGID_SHUTDOWN, Bytes{0, 0}, shutdown + "SD_NOW"},
      {"shutdown request", MSGID_SHUTDOWN, Bytes{1, 1}, shutdown + "SD_REQUEST"},
      {"shutdown cancel", MSGID_SHUTDOWN, Bytes{2, 7}, shutdown + "SD_CANCEL"},
      {"other shutdown kind ends with the bar", MSGID_SHUTDOWN, Bytes{5, 0}, shutdown},
      {"shutdown with six decimals", MSGID_SHUTDOWN, Bytes{1, 0}, kTime6 + "  SHUTDOWN    | SD_REQUEST", 6},
      {"below zero", MSGID_TEMPERATURE, Bytes{0xFF, 0xF4}, temperature + "-12 \xC2\xB0" "C "},
      {"zero", MSGID_TEMPERATURE, Bytes{0, 0}, temperature + "0 \xC2\xB0" "C "},
      {"lowest", MSGID_TEMPERATURE, Bytes{0x80, 0x00}, temperature + "-32768 \xC2\xB0" "C "},
      {"temperature keeps four decimals", MSGID_TEMPERATURE, Bytes{0, 85}, temperature + "85 \xC2\xB0" "C ", 6},
      {"padding bytes in lower case", MSGID_PADDING, Bytes{0, 255, 16}, padding + "00 ff 10"},
      {"no padding bytes", MSGID_PADDING, {}, padding},
      {"padding with six decimals", MSGID_PADDING, Bytes{0xAB}, kTime6 + "  PADDING     | ab", 6},
  });
}

}  // namespace
