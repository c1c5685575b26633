// ASC lines of LIN records: each record kind's line, the checksum model and the parity check,
// against lines written out by hand from the line layouts. Records are built byte by byte and
// decoded by the message factory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AscLinesTestSupport.h"

namespace CANoeLinesLinTest {

using asclines::Bytes;

// Checks the ASC line written for a LIN record, from normal responses through checksum, parity and
// receive errors to wake-up pulses. The defaults here form a valid frame, and a case changes what
// it wants to test. linRecord() lays the fields out as bytes and has them decoded, so decoding and
// formatting are tested together; lines are compared whole except in the parity test. Times are in
// microseconds and the time stamp marks the frame's end: 1.5 s less 3000 gives SOF 1.497000, and
// 1400 more gives EOH 1.498400.
struct LinRecord {
  uint8_t channel = 1;
  uint8_t status = 0;
  uint16_t bitTime = 52;
  uint16_t frameTime = 3000;
  uint16_t breakTime = 700;
  uint16_t delimiterTime = 60;
  uint16_t headerTime = 1400;  // start of frame to end of header
  uint8_t protectedId = 0x50;  // identifier 0x10 with its parity bits
  Bytes bytes{0x01, 0x02, 0x03, 0xF9};
};

// A LIN record at 1.5 s after the span begin: channel, status, five times, identifier, count,
// bytes.
std::unique_ptr<MessageBase> linRecord(const LinRecord& r) {
  // The order of these appends is the record layout itself, so it must not follow a mere
  // reordering of the struct.
  Bytes p{r.channel, r.status};
  asclines::put16(p, r.bitTime);
  asclines::put16(p, r.frameTime);
  asclines::put16(p, r.breakTime);
  asclines::put16(p, r.delimiterTime);
  asclines::put16(p, r.headerTime);
  p.push_back(r.protectedId);
  // The count includes the checksum byte: the default record stores 4, while its line shows 3 data
  // bytes and the checksum apart.
  p.push_back(static_cast<uint8_t>(r.bytes.size()));
  p.insert(p.end(), r.bytes.begin(), r.bytes.end());
  return asclines::decoded(MSGID_LIN, asclines::kAt1500ms, p);
}

// Gives the default record with one change applied. The parameter is a plain function pointer, so
// a lambda passed here must not capture anything.
LinRecord with(void (*change)(LinRecord&)) {
  LinRecord r;
  change(r);
  return r;
}

struct LinCase {
  const char* name;
  LinRecord record;
  std::vector<std::string> versions;  // LIN protocol version per channel
  const char* line;
};

// Without versions the classic sum is expected: 01 + 02 + 03 = 6, inverted F9. The enhanced sum
// adds the protected identifier: 0x50 + 6 = 0x56, inverted A9. Bit counts are whole divisions by
// the bit time: 1400 / 52 gives 26 and 3000 / 52 gives 57.
TEST(CANoeLinesLin, EachKindOfRecordGivesItsLine) {
  const LinCase cases[] = {
      {"ClassicChecksum", LinRecord{}, {},
       "   1.500000 L2    10           Rx   3 01 02 03                    checksum = F9  header time = 26, full "
       "time = 57   SOF = 1.497000 BR = 0 break =    700     60 EOH = 1.498400 EOB = 1.500000 1.500000 1.500000 "
       "sim = 0 EOF = 1.500000 RBR = 0 HBR = 0 HSO =        0 RSO =        0 CSM = classic"},
      {"EnhancedChecksumCoversTheProtectedId", with([](LinRecord& r) { r.bytes.back() = 0xA9; }), {"2.1", "2.0"},
       "   1.500000 L2    10           Rx   3 01 02 03                    checksum = A9  header time = 26, full "
       "time = 57   SOF = 1.497000 BR = 0 break =    700     60 EOH = 1.498400 EOB = 1.500000 1.500000 1.500000 "
       "sim = 0 EOF = 1.500000 RBR = 0 HBR = 0 HSO =        0 RSO =        0 CSM = enhanced"},
      {"EnhancedChecksumOnAVersion13ChannelIsAChecksumError", with([](LinRecord& r) { r.bytes.back() = 0xA9; }),
       {"2.1", "1.3"},
       "   1.500000 L2    10     CSErr Rx   3 01 02 03                    checksum = A9  header time = 26, full "
       "time = 57   SOF = 1.497000 BR = 0 break =    700     60 EOH = 1.498400 EOB = 1.500000 1.500000 1.500000 "
       "sim = 0 EOF = 1.500000 RBR = 0 HBR = 0 HSO =        0 RSO =        0 CSM = error"},
      {"SumPast255WrapsByTheCarry",  // 0xFF + 0x02 = 0x101 - 255 = 2, checksum 253
       with([](LinRecord& r) {
         // Channel 0 is written as "Li" without a number; higher channels get their number plus
         // one, so 1 is "L2" and 255 is "L256".
         r.channel = 0;
         r.bytes = {0xFF, 0x02, 0xFD};
       }),
       {},
       "   1.500000 Li    10           Rx   2 FF 02                       checksum = FD  header time = 26, full "
       "time = 57   SOF = 1.497000 BR = 0 break =    700     60 EOH = 1.498400 EOB = 1.500000 1.500000 sim = 0 "
       "EOF = 1.500000 RBR = 0 HBR = 0 HSO =        0 RSO =        0 CSM = classic"},
      {"ChecksumByteAloneIsAChecksumError",
       with([](LinRecord& r) {
         r.channel = 0;
         // The last byte counts as the checksum even when it is the only one, which leaves no data
         // and an empty EOB list. The sum of no bytes is 0, inverted FF, so 33 does not match.
         r.bytes = {0x33};
       }),
       {},
       "   1.500000 Li    10     CSErr Rx   0                             checksum = 33  header time = 26, full "
       "time = 57   SOF = 1.497000 BR = 0 break =    700     60 EOH = 1.498400 EOB = sim = 0 EOF = 1.500000 "
       "RBR = 0 HBR = 0 HSO =        0 RSO =        0 CSM = error"},
      {"EveryFieldAtItsLimit",  // 8 data bytes summing to 612: 102 with the carry, checksum 0x99
       with([](LinRecord& r) {
         // The values go in by position, so they depend on the member order of LinRecord. The
         // frame time of 65535 puts SOF at 1.434465, the equal header time brings EOH back to
         // 1.500000, and 0xBF without its two parity bits is identifier 3F.
         r = {255, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xBF,
              {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99}};
       }),
       {},
       "   1.500000 L256  3F           Rx   8 11 22 33 44 55 66 77 88     checksum = 99  header time = 1, full "
       "time = 1    SOF = 1.434465 BR = 0 break =  65535  65535 EOH = 1.500000 EOB = 1.500000 1.500000 1.500000 "
       "1.500000 1.500000 1.500000 1.500000 1.500000 sim = 0 EOF = 1.500000 RBR = 0 HBR = 0 HSO =        0 "
       "RSO =        0 CSM = classic"},
      {"HeaderWithoutResponseIsATransmitError",
       with([](LinRecord& r) {
         r.channel = 0;
         // With no byte at all there is not even a checksum to judge, so the model is "unknown"
         // rather than "error" and the line has no EOF, RBR or RSO.
         r.bytes = {};
       }),
       {},
       "   1.500000 Li    10           TransmErr header time = 26, full time = 57   SOF = 1.497000 BR = 0 break =  "
       "  700     60 EOH = 1.498400 HBR = 0 HSO =        0 CSM = unknown"},
      {"BitTimeZeroGivesNoBitCounts",
       with([](LinRecord& r) {
         r.channel = 0;
         // The bit time is the divisor of both bit counts, so zero must give 0 for them. SOF and
         // EOH come from microseconds and stay as they were.
         r.bitTime = 0;
         r.bytes = {};
       }),
       {},
       "   1.500000 Li    10           TransmErr header time = 0, full time = 0    SOF = 1.497000 BR = 0 break =  "
       "  700     60 EOH = 1.498400 HBR = 0 HSO =        0 CSM = unknown"},
      {"WakeUp",  // the frame time is the pulse's length
       with([](LinRecord& r) {
         // Status bit 0x01 has to be looked at before anything else: the identifier 0 lacks its
         // parity bits (0x80 would be right) and there are no bytes, yet neither a parity nor a
         // transmit error is reported. SOF is 1.5 s less 2500 µs.
         r = {0, 0x01, 52, 2500, 0, 0, 0, 0, {}};
       }),
       {}, "   1.500000 Li    WakeupFrame Rx   00 SOF=1.497500 BR=    0 LengthCode=0"},
  };
  for (const LinCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto writer = asclines::writerFromBegin();
    // The list is indexed by channel from 0, so for the default channel 1 the second entry
    // decides: "2.0" accepts A9 as enhanced, "1.3" makes it an error.
    writer->setLinProtocolVersions(c.versions);
    EXPECT_EQ(writer->formatLine(*linRecord(c.record)), c.line);
  }
}

// Several causes can hold at once, but a line names one. The cases fix this order: idle framing
// error before delimiter error, and wrong parity before the other receive error.
TEST(CANoeLinesLin, ReceiveErrorsNameTheFirstErrorFound) {
  // Channel and times keep their defaults in all cases here, so the rest of the line is constant.
  // DlcTimeout is expected as 1 when the record has bytes and 0 when it has none.
  const auto errorLine = [](const std::string& head, const char* dlcTimeout, const char* model) {
    return "   1.500000 L2    RcvError: " + head + " ShortError = 0 DlcTimeout = " + dlcTimeout +
           " HasDatabytes = 0 SOF = 1.497000 BR = 0 break =    700     60 RBR = 0 HBR = 0 HSO =        0 RSO =  "
           "      0 CSM = " +
           model;
  };
  const auto status = [](uint8_t bits, Bytes bytes, uint8_t protectedId = 0x50) {
    LinRecord r;
    r.status = bits;
    r.bytes = std::move(bytes);
    r.protectedId = protectedId;
    return r;
  };
  // A matching classic checksum, so the model stays "classic" although the line reports a receive
  // error; the checksum is judged apart from the status bits.
  const Bytes classic{0x01, 0x02, 0x03, 0xF9};
  const struct {
    const char* name;
    LinRecord record;
    std::string line;
  } cases[] = {
      {"IdleFramingErrorShowsTheSecondByte", status(0x08, {0x12, 0x34, 0x00}),
       errorLine("framing error during bus idle phase char = 34 StateReason = 20", "1", "error")},
      {"IdleFramingErrorAfterAZeroByteShows00", status(0x08, {0x00, 0x34, 0x00}),
       errorLine("framing error during bus idle phase char = 00 StateReason = 20", "1", "error")},
      {"IdleFramingErrorWithoutBytes", status(0x08, {}),
       errorLine("framing error during bus idle phase char = 00 StateReason = 20", "0", "unknown")},
      {"IdleFramingErrorComesBeforeADelimiterError", status(0x18, classic),
       errorLine("framing error during bus idle phase char = 02 StateReason = 20", "1", "classic")},
      {"SyncDelimiterError", status(0x10, classic),
       errorLine("incorrect sync delimiter length StateReason = 01", "1", "classic")},
      {"SecondSyncDelimiterError", status(0x20, classic),
       errorLine("incorrect sync delimiter length StateReason = 02", "1", "classic")},
      {"IdentifierTimeout", status(0x40, classic),
       errorLine("timeout while waiting for LIN id StateReason = 03", "1", "classic")},
      {"OtherReceiveError", status(0x80, classic), errorLine("unknown error StateReason = 40", "1", "classic")},
      // Identifier 1 needs 0xC1.
      {"WrongParity", status(0x00, {}, 0x01),
       errorLine("illegal character while waiting for LIN id char = 01 StateReason = 13", "0", "unknown")},
      {"WrongParityComesBeforeAnOtherReceiveError", status(0x80, {}, 0x01),
       errorLine("illegal character while waiting for LIN id char = 01 StateReason = 13", "0", "unknown")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(asclines::writerFromBegin()->formatLine(*linRecord(c.record)), c.line);
  }
}

// Flipping only bits 6 and 7 keeps the identifier and spoils just its parity. For 0x01 the right
// form is 0xC1; flipped by 0xC0 it becomes 0x01, which must be refused.
TEST(CANoeLinesLin, ParityBitsOfTheProtectedIdentifier) {
  // Protected identifiers as the LIN 2.x tables list them, and each with a parity bit flipped.
  const struct {
    uint8_t identifier;
    uint8_t protectedId;
  } valid[] = {{0x00, 0x80}, {0x01, 0xC1}, {0x02, 0x42}, {0x10, 0x50}, {0x3C, 0x3C}, {0x3D, 0x7D}, {0x3F, 0xBF}};
  for (const auto& v : valid) {
    // The flip of 0x00 is the counter-check: the listed value itself must pass, or a check that
    // refuses everything would go unnoticed.
    for (const uint8_t flip : {uint8_t{0x00}, uint8_t{0x40}, uint8_t{0x80}, uint8_t{0xC0}}) {
      LinRecord r;
      r.protectedId = static_cast<uint8_t>(v.protectedId ^ flip);
      // No bytes are needed: with right parity the line is then a transmit error, which does not
      // contain the text searched for below.
      r.bytes = {};
      const std::string line = asclines::writerFromBegin()->formatLine(*linRecord(r));
      SCOPED_TRACE(line);
      EXPECT_EQ(line.find("RcvError: illegal character") != std::string::npos, flip != 0)
          << "identifier " << int{v.identifier} << " protected " << int{r.protectedId};
    }
  }
}

}  // namespace CANoeLinesLinTest
