/*
 * Builds the raw payloads of analog, GPIO, GPS, ECL and ECU log records and compares the text line
 * made from each with a literal expectation. The helpers append the fields in record order, and
 * the tests pair their bytes with a message id in a table handed to expectLines. A trailing 6 in a
 * row asks for six time decimals instead of four. For values the decoder refuses or line ends it
 * would not leave alone, a test constructs the message object itself and passes it to lineOf.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "RecordLineCases.h"
#include "messages/buslevel/ECLMessage.h"
#include "messages/ccpxcp/EcuLogMessage.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/GPSTraceMessage.h"

namespace {

using linecases::expectLines;
using linecases::kStamp;
using linecases::kTime4;
using linecases::kTime6;
using linecases::lineOf;
using linecases::textBytes;
using msgtest::append16;
using msgtest::append32;
using msgtest::append8;
using msgtest::appendText;
using msgtest::Bytes;

Bytes analogEntry(uint16_t port, uint8_t error, uint8_t direction, uint32_t value, int8_t exponent, uint8_t unit) {
  Bytes b;
  append16(b, port);
  // Error takes the high nibble and direction the low one: error 8 with direction 1 gives 0x81.
  // Both must stay below 16, or direction bits spill into the error and high error bits are lost
  // in the cast.
  append8(b, static_cast<uint8_t>(error << 4 | direction));
  append32(b, value);
  // The signed power of ten is stored as its two's complement byte, so -3 becomes 0xFD.
  append8(b, static_cast<uint8_t>(exponent));
  append8(b, unit);
  return b;
}

// Seven bytes per port, with no count in front: a record for two ports is just two entries joined.
Bytes gpioEntry(uint16_t port, uint8_t direction, uint16_t mask, uint16_t data) {
  Bytes b;
  append16(b, port);
  append8(b, direction);
  append16(b, mask);
  append16(b, data);
  return b;
}

// The first list comes in by value, so the append changes only this function's copy.
Bytes join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Three-byte form, used for kinds 0 to 5.
Bytes eclShort(uint8_t kind, uint16_t value) {
  Bytes b;
  append8(b, kind);
  append16(b, value);
  return b;
}

Bytes eclLong(uint8_t kind, uint16_t value, uint32_t extValue) {
  Bytes b;
  append8(b, kind);
  // This byte puts value at offset 2 and extValue at offset 4, which makes the long form of kinds
  // 6 to 10 eight bytes.
  append8(b, 0);
  append16(b, value);
  append32(b, extValue);
  return b;
}

Bytes ecuLog(uint8_t type, uint8_t protocol, uint8_t channel, const std::string& text) {
  Bytes b;
  append8(b, type);
  append8(b, protocol);
  append8(b, channel);
  appendText(b, text);
  return b;
}

// Ports are stored from 0 and shown from 1. A nonzero error takes the place of the data, and its
// text depends on bit 3 alone: 0x8 and 0xf give INVALID VALUE, 0x1 leaves the brackets empty. With
// two entries the blank after each bracket stays, the last one included.
TEST(InputLinesTest, AnalogLines) {
  const std::string tag = kTime4 + "  ANALOG DATA | ";
  // The micro sign row splits its literal before the A, because A is a hexadecimal digit and would
  // otherwise be read as part of the \xB5 escape.
  expectLines({
      {"one entry stands bare", MSGID_ANALOG, analogEntry(0, 0, 1, 1200, -3, 2),
       tag + "port =   1, dir = In , data = 1200mV"},
      {"two entries in parentheses, each with its own error", MSGID_ANALOG,
       join(analogEntry(0, 0, 2, 7, 0, 1), analogEntry(1, 8, 1, 99, 0, 2)),
       tag + "(port =   1, dir = Out, data = 7) (port =   2, dir = In , err = 0x8 (INVALID VALUE)) "},
      {"error without the invalid bit", MSGID_ANALOG, analogEntry(41, 1, 0, 5, 0, 2),
       tag + "port =  42, dir = PortDirUnknown, err = 0x1 ()"},
      {"error nibble with more bits", MSGID_ANALOG, analogEntry(0, 0xF, 1, 5, 0, 2),
       tag + "port =   1, dir = In , err = 0xf (INVALID VALUE)"},
      {"unit none shows hexadecimal", MSGID_ANALOG, analogEntry(999, 0, 1, 255, 3, 0),
       tag + "port = 1000, dir = In , data = ff"},
      {"negative ampere with micro sign", MSGID_ANALOG, analogEntry(0, 0, 2, 0xFFFFFFFB, -8, 3),
       tag + "port =   1, dir = Out, data = -5\xC2\xB5" "A"},
      {"odd exponent", MSGID_ANALOG, analogEntry(2, 0, 1, 3, -7, 2), tag + "port =   3, dir = In , data = 3E-7V"},
      {"six decimals", MSGID_ANALOG, analogEntry(0, 0, 1, 1, 0, 1),
       kTime6 + "  ANALOG DATA | port =   1, dir = In , data = 1", 6},
  });
}

// Mask is padded to four hexadecimal digits but data to six, so 0x0012 reads 000012. Port 65535
// must show as 65536, which needs a sum wider than 16 bits.
TEST(InputLinesTest, GpioLines) {
  const std::string tag = kTime4 + "  GPIO DATA   | ";
  expectLines({
      {"one entry", MSGID_GPIO, gpioEntry(0, 1, 0x00FF, 0x0012),
       tag + "port =   1, dir = In , mask = 0x00ff, data = 000012"},
      {"two entries", MSGID_GPIO, join(gpioEntry(0, 2, 0xFFFF, 0xABCD), gpioEntry(11, 0, 0x0001, 0)),
       tag + "(port =   1, dir = Out, mask = 0xffff, data = 00abcd) "
             "(port =  12, dir = PortDirUnknown, mask = 0x0001, data = 000000) "},
      {"six decimals", MSGID_GPIO, gpioEntry(65535, 1, 0, 1),
       kTime6 + "  GPIO DATA   | port = 65536, dir = In , mask = 0x0000, data = 000001", 6},
  });
}

TEST(InputLinesTest, GpsLines) {
  const std::string tag = kTime4 + "  GPS         | ";
  expectLines({
      {"CR LF removed", MSGID_GPS, textBytes("$GPRMC,123519,A,4807.038,N\r\n"), tag + "$GPRMC,123519,A,4807.038,N"},
      {"LF removed", MSGID_GPS, textBytes("$GPGGA,123519\n"), tag + "$GPGGA,123519"},
      {"at most two line-end bytes go", MSGID_GPS, textBytes("$GPVTG,1\r\r\n"), tag + "$GPVTG,1\r"},
      {"the record's first line", MSGID_GPS, textBytes("$GPRMC,1\r\n$GPGGA,2\r\n"), tag + "$GPRMC,1"},
      {"six decimals", MSGID_GPS, textBytes("$GPRMC,1\n"), kTime6 + "  GPS         | $GPRMC,1", 6},
  });
  // Messages built here keep the line ends they are given: a doubled line feed goes whole, a
  // third one stays.
  EXPECT_EQ(lineOf(GPSTraceMessage(kStamp, "$GPRMC,9\n\n")), tag + "$GPRMC,9");
  EXPECT_EQ(lineOf(GPSTraceMessage(kStamp, "$GPRMC,9\n\n\n")), tag + "$GPRMC,9\n");
}

// In the STR rows bit 0 of the value is O, bit 1 is E and the node starts at bit 2: 0x0017 is
// binary 10111, so O and E are 1 and the node is 0x17 >> 2 = 5. EWU and STWU print only the long
// value, so their 9 must not appear.
TEST(InputLinesTest, EclLines) {
  const std::string tag = kTime4 + "  ECL MESSAGE | ";
  expectLines({
      {"wake-up", MSGID_ECL, eclShort(0, 300), tag + "[ECL_WAKEUP] 300"},
      {"start", MSGID_ECL, eclShort(1, 0), tag + "[ECL_START] 0"},
      {"error", MSGID_ECL, eclShort(2, 2), tag + "[ECL_ERROR] 2"},
      {"stop", MSGID_ECL, eclShort(3, 3), tag + "[ECL_STOP] 3"},
      {"trigger", MSGID_ECL, eclShort(4, 4), tag + "[ECL_TRIGGER] 4"},
      {"result keeps the value unsigned", MSGID_ECL, eclShort(5, 65535), tag + "[ECL_RESULT] 65535"},
      {"EWU shows the long value signed", MSGID_ECL, eclLong(6, 9, 0xFFFFFFFF), tag + "[ECL_EWU] -1"},
      {"STWU", MSGID_ECL, eclLong(7, 9, 12), tag + "[ECL_STWU] 12"},
      {"STP parameter", MSGID_ECL, eclLong(8, 0x1F, 40), tag + "[ECL_STP] Parameter: 0x1f - 40"},
      {"STP parameter single digit", MSGID_ECL, eclLong(8, 0x03, 0), tag + "[ECL_STP] Parameter: 0x03 - 0"},
      {"STR node and both flags", MSGID_ECL, eclLong(9, 0x0017, 3), tag + "[ECL_STR] Node: 0x05; E: 1; O: 1 - 3"},
      {"STR highest node, no flags", MSGID_ECL, eclLong(9, 0x007C, 0), tag + "[ECL_STR] Node: 0x1f; E: 0; O: 0 - 0"},
      {"STR E only", MSGID_ECL, eclLong(9, 0x0002, 1), tag + "[ECL_STR] Node: 0x00; E: 1; O: 0 - 1"},
      {"undefined pulse", MSGID_ECL, eclLong(10, 1, 2147483647), tag + "[ECL_UNDEF_PULSE] 2147483647"},
      {"six decimals", MSGID_ECL, eclShort(0, 1), kTime6 + "  ECL MESSAGE | [ECL_WAKEUP] 1", 6},
  });
  // The decoder refuses other kinds; a message built with one shows the unknown-value form.
  EXPECT_EQ(lineOf(ECLMessage(11, 5, 0, kStamp)), tag + "[<unknown: 0xb>] 5");
}

// Bytes outside printable ASCII turn into one dot each, so CR LF gives two and the entry stays on
// one line. The time column ignores the decimals setting, unlike the other kinds tested here.
TEST(InputLinesTest, EcuLogLines) {
  const std::string tag = kTime4 + "  ECULOG MSG  | ";
  expectLines({
      {"RX XCP with a tab", MSGID_ECU_LOG, ecuLog(4, 2, 0, "A\tB"), tag + "[RX, XCP, 1] A.B"},
      {"INFO UNKNOWN on the last channel", MSGID_ECU_LOG, ecuLog(0, 0, 255, "ok"), tag + "[INFO, UNKNOWN, 256] ok"},
      {"ERROR CCP, bytes above 0x7e", MSGID_ECU_LOG, ecuLog(1, 1, 1, "\xE4\x7F!"), tag + "[ERROR, CCP, 2] ..!"},
      {"WARNING UDS", MSGID_ECU_LOG, ecuLog(2, 3, 2, "w"), tag + "[WARNING, UDS, 3] w"},
      {"TX OBD, empty text", MSGID_ECU_LOG, ecuLog(3, 4, 3, ""), tag + "[TX, OBD, 4] "},
      {"KWP, line ends", MSGID_ECU_LOG, ecuLog(0, 5, 4, "a\r\nb"), tag + "[INFO, KWP, 5] a..b"},
      {"keeps four decimals when six are set", MSGID_ECU_LOG, ecuLog(0, 0, 0, "x"), tag + "[INFO, UNKNOWN, 1] x",
       6},
  });
  // The decoder refuses other types and protocols; messages built with them show the
  // unknown-value form.
  const uint8_t letter = 'z';
  // The text is passed as a begin and end pointer, here a range of one byte.
  EXPECT_EQ(lineOf(EcuLogMessage(kStamp, 5, 6, 0, &letter, &letter + 1)),
            tag + "[<unknown: 0x5>, <unknown: 0x6>, 1] z");
}

}  // namespace
