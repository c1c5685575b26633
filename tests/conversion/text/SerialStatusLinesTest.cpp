/*
 * Checks the text lines of serial, TTY, PDU and PHY status messages. Serial, TTY and PHY payloads
 * are built by the helpers and go through expectLines, which decodes a full record before
 * formatting. PDU messages are constructed directly and handed to lineOf, so no decoder takes part
 * in their test. Channels are 0-based in the bytes and 1-based in the lines.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "RecordLineCases.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/PduDataMessage.h"
#include "messages/inputs/TTYTraceMessage.h"

namespace {

using linecases::expectLines;
using linecases::kStamp;
using linecases::kTime4;
using linecases::kTime6;
using linecases::lineOf;
using msgtest::append16;
using msgtest::appendText;
using msgtest::Bytes;

// The length covers ECU identifier and data together, and nothing marks where one ends: "ECU1"
// with three data bytes gives 7. The cases pass an identifier for protocol 3 only, where the line
// sets it apart in brackets.
Bytes serial(uint8_t channel, uint8_t protocol, uint8_t errors, const std::string& ecuId, const std::string& data) {
  Bytes b{channel, protocol, errors};
  append16(b, static_cast<uint16_t>(ecuId.size() + data.size()));
  appendText(b, ecuId);
  appendText(b, data);
  return b;
}

Bytes tty(uint8_t channel, uint8_t protocol, const std::string& data) {
  Bytes b{channel, protocol};
  append16(b, static_cast<uint16_t>(data.size()));
  appendText(b, data);
  return b;
}

// No register count is written, so the number of pairs follows from the payload's size, four bytes
// a pair.
Bytes phy(uint8_t bus, uint8_t channel, uint8_t phyType, const std::vector<std::pair<uint16_t, uint16_t>>& regs) {
  Bytes b{bus, channel, 0, phyType};
  for (const auto& [reg, value] : regs) {
    append16(b, reg);
    append16(b, value);
  }
  return b;
}

struct ExtEntry {
  uint16_t device, reg, value;
};

// Unlike phy, this layout has a two-byte PHY type and an entry count. Type 256 relies on the
// width: cut to one byte it would be 0 and print as "<unknown phy type>" instead of "INVALID".
Bytes phyExt(uint8_t bus, uint8_t channel, uint16_t phyType, const std::vector<ExtEntry>& entries) {
  Bytes b{bus, channel};
  append16(b, phyType);
  append16(b, 0);
  append16(b, static_cast<uint16_t>(entries.size()));
  for (const auto& e : entries) {
    append16(b, 0);
    append16(b, e.device);
    append16(b, e.reg);
    append16(b, e.value);
  }
  // Two zero words close the payload even without entries, which makes the shortest one 8 + 4 = 12
  // bytes.
  append16(b, 0);
  append16(b, 0);
  return b;
}

TEST(SerialStatusLinesTest, SerialLines) {
  // Error bits add up: 0x05 is 0x01 (overrun) plus 0x04 (framing), 0x0A is 0x02 (parity) plus 0x08
  // (break). Each name brings its own trailing blank, and bits without a name leave the brackets
  // empty. Data of exactly one byte stands in single quotes, any other length in double quotes;
  // backslashes are escaped, quotes are not.
  expectLines({
      {"no errors, no protocol", MSGID_SERIAL, serial(0, 0, 0, "", "AT\r\n"),
       kTime4 + "  SERIAL #1   | [None] \"AT\\r\\n\""},
      {"overrun and framing error", MSGID_SERIAL, serial(0, 1, 0x05, "", "x"),
       kTime4 + "  SERIAL #1 [OVERRUN FRAMINGERROR ]   | [Mask Client] 'x'"},
      {"parity error and break", MSGID_SERIAL, serial(1, 2, 0x0A, "", ""),
       kTime4 + "  SERIAL #2 [PARITYERROR BREAK ]   | [Generic Logger] \"\""},
      {"only unnamed error bits", MSGID_SERIAL, serial(2, 0, 0xF0, "", "a"), kTime4 + "  SERIAL #3 []   | [None] 'a'"},
      {"DLT with its ECU identifier", MSGID_SERIAL, serial(9, 3, 0, "ECU1", "\t\x1B\xC4"),
       kTime4 + "  SERIAL #10   | [DLT VRN] [ECU1] \"\\t\\x1B\\xC4\""},
      {"protocol without a name", MSGID_SERIAL, serial(255, 4, 0, "", "ab"),
       kTime4 + "  SERIAL #256   | [<INVALID>] \"ab\""},
      {"six decimals", MSGID_SERIAL, serial(0, 0, 0, "", "q\"'\\"),
       kTime6 + "  SERIAL #1   | [None] \"q\"'\\\\\"", 6},
  });
}

TEST(SerialStatusLinesTest, TtyLines) {
  const std::string tag = kTime4 + "  TTY #1      | ";
  // The text with a leading NUL needs its explicit length 2, because a string built from the bare
  // literal would end at the NUL and be empty.
  expectLines({
      {"none", MSGID_TTY, tty(0, 0, "boot"), tag + "[none] \"boot\""},
      {"QXDM", MSGID_TTY, tty(0, 1, "x"), tag + "[QXDM] 'x'"},
      {"Android gateway", MSGID_TTY, tty(0, 2, std::string("\0\a", 2)), tag + "[AndroidGW] \"\\0\\a\""},
      {"QXDM binary", MSGID_TTY, tty(0, 3, "\xFF"), tag + "[QXDM_BIN] '\\xFF'"},
      {"two-digit channel widens the tag", MSGID_TTY, tty(11, 0, "z"), kTime4 + "  TTY #12      | [none] 'z'"},
      {"six decimals", MSGID_TTY, tty(0, 0, "z"), kTime6 + "  TTY #1      | [none] 'z'", 6},
  });
  // The decoder refuses other protocols; a message built with one shows the fallback.
  EXPECT_EQ(lineOf(TTYTraceMessage(kStamp, 0, 7, nullptr, nullptr)), tag + "[<INVALID>] \"\"");
}

TEST(SerialStatusLinesTest, PduLines) {
  // PDUs are cut from frames, never read from records: they are built here as the cutting does.
  const struct {
    const char* name;
    // Decides how the bytes split. A short header is 3 bytes of ID and 1 of length, a long one 4
    // and 4, and SOME/IP takes 16 bytes, of which the line shows the first two 4-byte fields.
    uint8_t headerKind;
    int32_t busKind;
    uint8_t channel;
    Bytes bytes;
    // The line without its time stamp; the loop puts kTime4 in front.
    std::string expected;
  } cases[] = {
      {"short header", PHT_SHORT, 2, 0, Bytes{0x00, 0x1A, 0x2B, 0x03, 0x01, 0x02, 0x03},
       "  PDU  | CAN #1 [0x00001A2B] [3] [01 02 03]"},
      {"long header", PHT_LONG, 7, 1, Bytes{0xDE, 0xAD, 0xBE, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xAB},
       "  PDU  | ETHERNET #2 [0xDEADBEEF] [-1] [ab]"},
      {"header alone", PHT_SHORT, 5, 0, Bytes{0x00, 0x00, 0x01, 0x00}, "  PDU  | FLEXRAY #1 [0x00000000] [0] [Empty]"},
      {"SOME/IP header", PHT_SOMEIP, 0, 2,
       Bytes{0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x7F}, "  PDU  | NONE #3 [0x00000009] [1] [7f]"},
      {"other bus", PHT_SHORT, 1, 0, Bytes{0, 0, 1, 1, 0}, "  PDU  | OTHER #1 [0x00000001] [1] [00]"},
      {"LIN", PHT_SHORT, 3, 0, Bytes{0, 0, 1, 1, 0}, "  PDU  | LIN #1 [0x00000001] [1] [00]"},
      {"MOST", PHT_SHORT, 4, 0, Bytes{0, 0, 1, 1, 0}, "  PDU  | MOST #1 [0x00000001] [1] [00]"},
      {"K-line", PHT_SHORT, 6, 0, Bytes{0, 0, 1, 1, 0}, "  PDU  | K_LINE #1 [0x00000001] [1] [00]"},
      {"USB", PHT_SHORT, 8, 0, Bytes{0, 0, 1, 1, 0}, "  PDU  | USB #1 [0x00000001] [1] [00]"},
      {"bus without a name", PHT_SHORT, 9, 0, Bytes{0, 0, 1, 1, 0},
       "  PDU  | INVALID_SYSTEMMESSAGETYPE #1 [0x00000001] [1] [00]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lineOf(PduDataMessage(kStamp, c.headerKind, c.busKind, c.channel, c.bytes)), kTime4 + c.expected);
  }
  EXPECT_EQ(lineOf(PduDataMessage(kStamp, PHT_SHORT, 2, 0, Bytes{0, 0, 1, 1, 0}), 6),
            kTime6 + "  PDU  | CAN #1 [0x00000001] [1] [00]");
}

TEST(SerialStatusLinesTest, PhyStatusLines) {
  const std::string tag = kTime4 + "  PHY STATUS  | ";
  // The length shown for PHY type 0 and for type 5 differs in wording only: 0 has a text of its
  // own, 5 falls back to "INVALID". With no registers the line still ends in a colon and a blank.
  expectLines({
      {"two registers", MSGID_PHY_STATUS, phy(6, 0, 1, {{1, 0x796D}, {17, 0x0100}}),
       tag + "Ethernet #1, TJA1100: 1=0x796D, 17=0x0100"},
      {"no registers", MSGID_PHY_STATUS, phy(6, 3, 0, {}), tag + "Ethernet #4, <unknown phy type>: "},
      {"KSZ9031RNX", MSGID_PHY_STATUS, phy(19, 0, 2, {{65535, 0xABCD}}), tag + "ETH SPY #1, KSZ9031RNX: 65535=0xABCD"},
      {"BCM54810", MSGID_PHY_STATUS, phy(6, 0, 3, {{0, 0}}), tag + "Ethernet #1, BCM54810: 0=0x0000"},
      {"MAR88Q2112", MSGID_PHY_STATUS, phy(6, 0, 4, {{2, 0xF}}), tag + "Ethernet #1, MAR88Q2112: 2=0x000F"},
      {"PHY type without a name", MSGID_PHY_STATUS, phy(6, 0, 5, {}), tag + "Ethernet #1, INVALID: "},
      {"six decimals", MSGID_PHY_STATUS, phy(6, 0, 1, {}), kTime6 + "  PHY STATUS  | Ethernet #1, TJA1100: ", 6},
      {"extended entries", MSGID_PHY_STATUS_EXT, phyExt(6, 0, 1, {{1, 2, 0x0A0B}, {30, 65535, 0xFFFF}}),
       tag + "Ethernet #1, TJA1100: [dev=1, reg=2, val=0x0A0B], [dev=30, reg=65535, val=0xFFFF]"},
      {"extended without entries", MSGID_PHY_STATUS_EXT, phyExt(6, 1, 4, {}), tag + "Ethernet #2, MAR88Q2112: "},
      {"extended PHY type without a name", MSGID_PHY_STATUS_EXT, phyExt(6, 0, 256, {{0, 1, 2}}),
       tag + "Ethernet #1, INVALID: [dev=0, reg=1, val=0x0002]"},
  });
}

}  // namespace
