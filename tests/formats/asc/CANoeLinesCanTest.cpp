// The ASC lines of CAN and CAN FD frames against lines composed by hand from the format's
// templates; the same frames read back by python-can are in CANoeFileTest.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AscTestSupport.h"
#include "formats/asc/CANoeFile.h"
#include "support/TempDir.h"

namespace CANoeLinesCanTest {

namespace {

using asctest::Bytes;
using asctest::can;
using asctest::counting;
using asctest::kBegin;
using asctest::kSecond;

// "xx xx ..." of the bytes 0 .. n-1 as the lines print them, each after a blank.
std::string countingText(size_t n) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    text += ' ';
    text += kDigits[i >> 4];
    text += kDigits[i & 0x0F];
  }
  return text;
}

// The fields from time to data stand in the order in which can() takes them; line is the complete
// expected text, closing blanks included.
struct LineCase {
  const char* name;
  uint64_t time;
  // Counted from zero while the line counts from one, so 255 prints as 256.
  uint8_t channel;
  int32_t type;
  // For CAN FD, bit 0x40 is the bit-rate switch and bit 0x80 the error state, with an error code
  // in the low bits. 0xC5 thus means both flags and code 5, a bit error. A code other than zero
  // gives an error frame line even when the type is a data frame.
  uint8_t state;
  int32_t format;
  uint32_t id;
  Bytes data;
  std::string line;
};

TEST(CANoeLinesCan, FramesGiveTheirLines) {
  // CAN FD lines carry the length twice, as a hexadecimal length code and as a decimal byte count:
  // 12 bytes read "9  12", 20 bytes "B  20" and 64 bytes "F  64". A time before the span begin is
  // not refused but printed with a minus sign.
  const std::vector<LineCase> cases = {
      {"standard received", kBegin + 1500000, 0, 0, 0, 0, 0x123, {0x01, 0xFF},
       "   1.500000   1             123 Rx   d 2 01 FF Length = 0 Bitcount = 0 ID = 291  "},
      {"extended received", kBegin + 1500000, 0, 0, 0, 1, 0x123, {0x01, 0xFF},
       "   1.500000   1            123x Rx   d 2 01 FF Length = 0 Bitcount = 0 ID = 291x "},
      {"extended 29-bit transmitted", kBegin + 2 * kSecond, 9, 2, 0, 1, 0x1ABCDEF0, {},
       "   2.000000  10       1ABCDEF0x Tx   d 0 Length = 0 Bitcount = 0 ID = 448585456x "},
      {"transmit request, eight bytes", kBegin + 3, 1, 3, 0, 0, 0x7FF, counting(8),
       "   0.000003   2             7FF TxRq d 8" + countingText(8) + " Length = 0 Bitcount = 0 ID = 2047  "},
      {"error frame", kBegin + 250000, 2, 1, 0, 0, 0, {}, "   0.250000   3 ErrorFrame"},
      {"data frame with an error code", kBegin + 250000, 2, 0, 3, 0, 0x10, {1}, "   0.250000   3 ErrorFrame"},
      {"before the span", kBegin - 1500000, 0, 0, 0, 0, 0x1, {}, "  -1.500000   1               1 Rx   d 0 Length = 0 "
                                                                 "Bitcount = 0 ID = 1  "},
      {"time stamp of the 8-bit channel's last", kBegin + 12345678901ULL, 255, 0, 0, 0, 0x1, {},
       "12345.678901 256               1 Rx   d 0 Length = 0 Bitcount = 0 ID = 1  "},
      {"CAN FD 12 bytes", kBegin + 1500000, 0, 0, 0, 2, 0x123, counting(12),
       "   1.500000 CANFD   1 Rx               123   0 0 9  12" + countingText(12) + " 0 0 1000 0 0 0 0 0"},
      {"CAN FD 64 bytes, extended", kBegin + 1500000, 0, 0, 0, 3, 0x123, counting(64),
       "   1.500000 CANFD   1 Rx              123x   0 0 F  64" + countingText(64) + " 0 0 1200 0 0 0 0 0"},
      {"CAN FD transmitted with bit-rate switch", kBegin, 4, 2, 0x40, 2, 0x10, counting(3),
       "   0.000000 CANFD   5 Tx                10   1 0 3   3" + countingText(3) + " 0 0 3040 0 0 0 0 0"},
      {"CAN FD transmit request with error state", kBegin, 0, 3, 0x80, 3, 0x10, {},
       "   0.000000 CANFD   1 TxRq             10x   0 1 0   0 0 0 5280 0 0 0 0 0"},
      {"CAN FD 20 bytes", kBegin, 0, 0, 0, 2, 0x1, counting(20),
       "   0.000000 CANFD   1 Rx                 1   0 0 B  20" + countingText(20) + " 0 0 1000 0 0 0 0 0"},
      {"CAN FD error frame, bit error, BRS and ESI", kBegin, 0, 1, 0xC5, 2, 0x55, {},
       "   0.000000 CANFD   1 Rx   ErrorFrame Bit Error 2 0 507 Arb. 0              55 1 1 0   0 0 23 0 0 0 0 0"},
      {"CAN FD error code on a data frame", kBegin, 1, 0, 0x01, 3, 0x55, counting(2),
       "   0.000000 CANFD   2 Rx   ErrorFrame Stuff Error 2 0 507 Arb. 0              55 0 0 2   2 00 01 0 17 0 0 0 "
       "0 0"},
      {"CAN FD form error with BRS", kBegin, 1, 1, 0x42, 2, 0, {},
       "   0.000000 CANFD   2 Rx   ErrorFrame Form Error 2 0 507 Arb. 0               0 1 0 0   0 0 19 0 0 0 0 0"},
      {"CAN FD other error", kBegin, 1, 1, 0x86, 2, 0, {},
       "   0.000000 CANFD   2 Rx   ErrorFrame Other Error 2 0 507 Arb. 0               0 0 1 0   0 0 21 0 0 0 0 0"},
  };
  for (const LineCase& c : cases) {
    // A fresh writer for each case keeps anything remembered from one record out of the next line.
    CANoeFile writer;
    writer.setTimeSpan(kBegin, kBegin + 3600 * kSecond);
    asctest::Events events;
    writer.addListener(&events);
    const auto frame = can(c.time, c.channel, c.type, c.state, c.format, c.id, c.data);
    EXPECT_EQ(writer.formatLine(*frame), c.line) << c.name;
    // Error frames count as ordinary records: they give a line and no report.
    EXPECT_TRUE(events.seen.empty()) << c.name;
  }
}

TEST(CANoeLinesCan, AFrameTypeThatIsNoneIsReportedAndGivesNoLine) {
  for (const int32_t format : {0, 1, 2, 3}) {
    CANoeFile writer;
    asctest::Events events;
    writer.addListener(&events);
    // Type 4 lies just past the types 0 to 3 that the table above uses. It is refused in all four
    // formats, although identifier and data would be valid.
    const auto frame = can(kBegin, 0, 4, 0, format, 0x123, {1, 2});
    EXPECT_EQ(writer.formatLine(*frame), "") << format;
    EXPECT_EQ(events.seen, std::vector<std::string>{"invalid CANOE 11"}) << format;
  }
}

}  // namespace

}  // namespace CANoeLinesCanTest

namespace CANoeLinesCanTest {

namespace {

// A classic frame has at most eight data bytes: a record that says more is refused and the
// conversion goes on with the next record.
TEST(CANoeLinesCan, AClassicFrameOfMoreThanEightBytesIsReportedAndTheFileGoesOn) {
  testsupport::TempDir dir;
  CANoeFile writer;
  writer.setTimeSpan(kBegin, kBegin);
  asctest::Events events;
  writer.addListener(&events);
  ASSERT_TRUE(writer.open(dir.file("trace.asc")));
  for (const int32_t format : {0, 1}) {
    // Twelve bytes are a proper CAN FD length, so the refusal comes from the classic format and
    // not from the length as such.
    const auto tooLong = can(kBegin, 0, 0, 0, format, 0x123, counting(12));
    // A refusal must reach the caller as a report to the listener, not as an exception, which
    // would end the conversion.
    EXPECT_NO_THROW(writer.write(*tooLong)) << format;
    EXPECT_EQ(writer.formatLine(*tooLong), "") << format;
  }
  // The first record accepted, and therefore the one that brings the header. One microsecond after
  // the span begin, it is easily told from the refused ones.
  writer.write(*can(kBegin + 1, 0, 0, 0, 0, 0x123, {}));
  ASSERT_TRUE(writer.close());
  const auto lines = asctest::linesOf(testsupport::readFile(dir.file("trace.asc")));
  // Three header lines and the one good frame; a refused record that left even an empty line would
  // change the count.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "   0.000001   1             123 Rx   d 0 Length = 0 Bitcount = 0 ID = 291  ");
  // Two formats, each refused once by write and once by formatLine, make four reports.
  EXPECT_EQ(events.seen, std::vector<std::string>(4, "invalid CANOE 11"));
}

}  // namespace

}  // namespace CANoeLinesCanTest
