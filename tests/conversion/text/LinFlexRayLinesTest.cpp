/*
 * Decodes hand-built LIN and FlexRay records and compares the formatter's output with complete
 * golden lines. Builder functions lay out a payload, wrap it with buildRecord under one fixed time
 * and return the decoded message, so each table row holds a message ready to print. The tests walk
 * their tables with a default MessageTextFormatter, and the last one changes its decimals and time
 * zone. Since the lines are compared whole, a change to any column, blank or separator shows up
 * here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "conversion/text/MessageTextFormatter.h"
#include "conversion/text/RecordLineCases.h"
#include "messages/MessageTestSupport.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"

// A named namespace: the test programs build in unity mode, where the other files' helpers meet
// these ones.
namespace linflexraylines_test {
namespace {

using msgtest::Bytes;
using msgtest::append16;
using msgtest::buildRecord;

// 05.03.2021 14:07:09.042199 UTC in microseconds.
constexpr uint64_t kTime = 1614953229ULL * 1000000ULL + 42199;

// Gives the builders below shared ownership of the decoded message, which the table rows then
// hold.
std::shared_ptr<MessageBase> decode(const Bytes& record) { return linecases::decode(record); }

// Five 16-bit times, kept together so that a row can give them as one braced list in record order.
struct LinTimes {
  uint16_t bit, frame, brk, delimiter, header;
};

std::shared_ptr<MessageBase> linFrame(uint8_t channel, uint8_t status, LinTimes t, uint8_t linId, const Bytes& bytes) {
  Bytes payload{channel, status};
  // The order of this list is the order in the record; swapping two entries would put their values
  // under each other's names in the line.
  for (uint16_t time : {t.bit, t.frame, t.brk, t.delimiter, t.header}) append16(payload, time);
  payload.push_back(linId);
  // The length is a single byte, so a row may give at most 255 data bytes.
  payload.push_back(static_cast<uint8_t>(bytes.size()));
  payload.insert(payload.end(), bytes.begin(), bytes.end());
  return decode(buildRecord(MSGID_LIN, kTime, payload));
}

// Status bit 0 marks a wake-up; the frame fields behind the pulse are zero.
std::shared_ptr<MessageBase> linWakeUp(uint8_t channel, uint8_t status, uint16_t bitTime, uint16_t pulse) {
  // The pulse takes the place of the frame time. The eight zeros stand for break, delimiter and
  // header time, identifier and length, which brings the payload to the same 14 bytes as a frame
  // without data.
  Bytes payload{channel, status};
  append16(payload, bitTime);
  append16(payload, pulse);
  payload.insert(payload.end(), 8, 0);
  return decode(buildRecord(MSGID_LIN, kTime, payload));
}

// An aggregate, so an empty braced list gives zero fields and no words; symbol relies on this.
struct FrameFields {
  uint8_t indicators;
  uint16_t slot;
  uint16_t headerCrc;
  uint8_t cycle;
  std::vector<uint16_t> words;
};

// A frame or symbol record: both carry the frame fields.
std::shared_ptr<MessageBase> flexRay(uint8_t kind, uint8_t channelByte, const FrameFields& f) {
  // Bit 0 of channelByte picks channel A or B and the remaining bits count the controller from 0:
  // 3 shows as #2B, 6 as #4A and 0xFF as #128B.
  Bytes payload{kind, channelByte};
  // These two bytes are where invalidFrame puts its count of valid bytes; frames and symbols leave
  // them zero.
  append16(payload, 0);
  payload.push_back(f.indicators);
  append16(payload, f.slot);
  // The count is in 16-bit words, not bytes: two words are announced as 2 and take four bytes.
  payload.push_back(static_cast<uint8_t>(f.words.size()));
  append16(payload, f.headerCrc);
  payload.push_back(f.cycle);
  for (uint16_t word : f.words) append16(payload, word);
  payload.insert(payload.end(), {0x12, 0x34, 0x56});  // frame CRC
  return decode(buildRecord(MSGID_FLEXRAY_EXT, kTime, payload));
}

std::shared_ptr<MessageBase> symbol(uint8_t kind, uint8_t channelByte) { return flexRay(kind, channelByte, {}); }

// An undecodable frame: n valid bytes announced, two leading bytes, then the frame bytes.
std::shared_ptr<MessageBase> invalidFrame(uint16_t validBytes, const Bytes& frameBytes) {
  Bytes payload{qdpFlexRayHeader_t::FR_INVALID, 0};
  append16(payload, validBytes);
  // The two leading bytes are not part of the frame, and neither value turns up in an expected
  // line.
  payload.insert(payload.end(), {0xEE, 0xDD});
  payload.insert(payload.end(), frameBytes.begin(), frameBytes.end());
  return decode(buildRecord(MSGID_FLEXRAY_EXT, kTime, payload));
}

// The message is decoded while the table is being built, so an exception from a decoder ends the
// test before any row is compared.
struct LineCase {
  const char* name;
  std::shared_ptr<MessageBase> message;
  const char* expected;
};

// Only status bit 0 selects the wake-up form: 0x09 is a wake-up, while 0xF8 is an ordinary frame
// with status 248. Six blanks follow the channel number whatever its width, so the bar moves right
// for #10 and #256. The identifier is printed with its parity bits, 0xC1 as 193.
TEST(LinFlexRayLinesTest, LinGoldenLines) {
  const LineCase cases[] = {
      {"frame", linFrame(0, 0, {52, 1234, 700, 50, 2000}, 0x3C, {0x01, 0x02, 0xFE}),
       "05.03.2021 14:07:09.0421  LIN #1      | [status=0, bitTime=   52, frameTime= 1234, breakTime=  700, "
       "delimiterTime=   50, headerTime= 2000, linId= 60, len=3] 01 02 fe"},
      {"frame without bytes", linFrame(1, 0, {0, 0, 0, 0, 0}, 5, {}),
       "05.03.2021 14:07:09.0421  LIN #2      | [status=0, bitTime=    0, frameTime=    0, breakTime=    0, "
       "delimiterTime=    0, headerTime=    0, linId=  5, len=0] "},
      {"widest fields, error status, identifier with parity bits",
       linFrame(9, 0xF8, {65535, 65535, 65535, 65535, 65535}, 0xC1,
                {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99}),
       "05.03.2021 14:07:09.0421  LIN #10      | [status=248, bitTime=65535, frameTime=65535, breakTime=65535, "
       "delimiterTime=65535, headerTime=65535, linId=193, len=9] 11 22 33 44 55 66 77 88 99"},
      {"wake-up pulse", linWakeUp(1, 0x01, 52, 250),
       "05.03.2021 14:07:09.0421  LIN #2      | [status=1, bitTime=   52, wakeUpPulse=  250]"},
      {"wake-up with more status bits", linWakeUp(255, 0x09, 104, 12345),
       "05.03.2021 14:07:09.0421  LIN #256      | [status=9, bitTime=  104, wakeUpPulse=12345]"},
  };
  // A new formatter prints UTC with four decimals, and the fraction is cut, not rounded: .042199
  // gives .0421.
  MessageTextFormatter formatter;
  for (const auto& c : cases) {
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the name tells which row failed.
    EXPECT_EQ(formatter.format(*c.message), c.expected) << c.name;
  }
}

TEST(LinFlexRayLinesTest, FlexRayFramesAndSymbols) {
  const LineCase cases[] = {
      {"static frame on channel A", flexRay(qdpFlexRayHeader_t::FR_STATIC, 0, {2, 17, 0x1F3, 5, {0x0102, 0xABCD}}),
       "05.03.2021 14:07:09.0421  FLEXRAY #1A | status= Frame Data , bits=2, slot=17, len=2, hCRC=0x01f3, cycle=5, "
       "payload: 0102, abcd"},
      // A word and its separator go as one store, the last word alone: one word, and words past
      // two, where a store's surplus characters fall under the next word.
      {"static frame of one word", flexRay(qdpFlexRayHeader_t::FR_STATIC, 0, {1, 3, 0x000, 0, {0xF00D}}),
       "05.03.2021 14:07:09.0421  FLEXRAY #1A | status= Frame Data , bits=1, slot=3, len=1, hCRC=0x0000, cycle=0, "
       "payload: f00d"},
      {"static frame of five words",
       flexRay(qdpFlexRayHeader_t::FR_STATIC, 2, {3, 100, 0x00A, 9, {0x0000, 0xFFFF, 0x1234, 0x00FF, 0xFF00}}),
       "05.03.2021 14:07:09.0421  FLEXRAY #2A | status= Frame Data , bits=3, slot=100, len=5, hCRC=0x000a, cycle=9, "
       "payload: 0000, ffff, 1234, 00ff, ff00"},
      {"dynamic frame on channel B without payload", flexRay(qdpFlexRayHeader_t::FR_DYNAMIC, 1, {0, 2047, 0x7FF, 63, {}}),
       "05.03.2021 14:07:09.0421  FLEXRAY #1B | status= Frame Data , bits=0, slot=2047, len=0, hCRC=0x07ff, cycle=63, "
       "payload: "},
      {"wake-up symbol", symbol(qdpFlexRayHeader_t::FR_WUS, 2), "05.03.2021 14:07:09.0421  FLEXRAY #2A | type = WUS"},
      {"collision avoidance or test symbol", symbol(qdpFlexRayHeader_t::FR_CAS_MTS, 3),
       "05.03.2021 14:07:09.0421  FLEXRAY #2B | type = CAS/MTS"},
      {"either symbol", symbol(qdpFlexRayHeader_t::FR_WUS_OR_CAS_MTS, 6),
       "05.03.2021 14:07:09.0421  FLEXRAY #4A | type = WUS or CAS/MTS"},
      {"undefined low phase", symbol(qdpFlexRayHeader_t::FR_UNDEFINED_LOW, 0),
       "05.03.2021 14:07:09.0421  FLEXRAY #1A | type = Undefined Low"},
      {"collision avoidance symbol", symbol(qdpFlexRayHeader_t::FR_CAS, 0),
       "05.03.2021 14:07:09.0421  FLEXRAY #1A | type = CAS"},
      {"media access test symbol", symbol(qdpFlexRayHeader_t::FR_MTS, 0xFF),
       "05.03.2021 14:07:09.0421  FLEXRAY #128B | type = MTS"},
  };
  MessageTextFormatter formatter;
  for (const auto& c : cases) {
    EXPECT_EQ(formatter.format(*c.message), c.expected) << c.name;
  }
}

// The header is unpacked from the raw bytes. For 1A 05 02 40 87 the top five bits give bits=3, the
// next eleven slot 0x205 = 517, the next seven len=1, the next eleven hCRC=0x102 and the last six
// cycle=7. Fields the valid bytes do not reach are left out. The last four stored bytes never
// appear as raw data, so four stored bytes print none and five print one.
TEST(LinFlexRayLinesTest, UndecodableFlexRayFrames) {
  const LineCase cases[] = {
      {"no valid byte, four stored", invalidFrame(0, {0x11, 0x22, 0x33, 0x44}),
       "05.03.2021 14:07:09.0421  FLEXRAY #1A | type = Invalid"},
      {"no valid byte, five stored", invalidFrame(0, {0x11, 0x22, 0x33, 0x44, 0x55}),
       "05.03.2021 14:07:09.0421  FLEXRAY #1A | type = Invalid - following raw data: 11"},
      {"four valid bytes: raw data from the fourth",
       invalidFrame(4, {0x2B, 0x45, 0x06, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}),
       "05.03.2021 14:07:09.0421  FLEXRAY #1A | type = Invalid, bits=5, slot=837, len=3 - following raw data: 11 22 33"},
      {"whole frame with trailer and raw data",
       invalidFrame(11, {0x1A, 0x05, 0x02, 0x40, 0x87, 0xAB, 0xCD, 0x00, 0x01, 0x23, 0x99, 0x0E, 0x0F, 0xA1, 0xA2,
                         0xA3, 0xA4}),
       "05.03.2021 14:07:09.0421  FLEXRAY #1A | type = Invalid, bits=3, slot=517, len=1, hCRC=0x0102, cycle=7, "
       "payload: ab cd  - trailerCRC=0x123 - following raw data: 0e 0f"},
      {"payload cut at the valid bytes", invalidFrame(6, {0x00, 0x00, 0x10, 0x00, 0x00, 0xAA}),
       "05.03.2021 14:07:09.0421  FLEXRAY #1A | type = Invalid, bits=0, slot=0, len=8, hCRC=0x0000, cycle=0, "
       "payload: aa"},
      // More valid bytes announced than the record holds: only the bytes there are read.
      {"valid count beyond the stored bytes", invalidFrame(0xFFFF, {0x08, 0x01, 0x04}),
       "05.03.2021 14:07:09.0421  FLEXRAY #1A | type = Invalid, bits=1, slot=1, len=2"},
      {"no frame bytes at all", invalidFrame(12, {}), "05.03.2021 14:07:09.0421  FLEXRAY #1A | type = Invalid"},
  };
  MessageTextFormatter formatter;
  for (const auto& c : cases) {
    EXPECT_EQ(formatter.format(*c.message), c.expected) << c.name;
  }
}

// Both lines follow the formatter's decimals and zone.
TEST(LinFlexRayLinesTest, TimeColumnTakesTheFormattersDecimalsAndZone) {
  MessageTextFormatter formatter;
  formatter.setTimeStampDecimals(6);
  // A POSIX rule, where -1 means one hour ahead of UTC. Summer time starts on the last Sunday in
  // March, so 5 March is still on winter time and 14:07 becomes 15:07.
  formatter.setFormatterTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(formatter.format(*linWakeUp(0, 1, 52, 250)),
            "05.03.2021 15:07:09.042199  LIN #1      | [status=1, bitTime=   52, wakeUpPulse=  250]");
  EXPECT_EQ(formatter.format(*symbol(qdpFlexRayHeader_t::FR_WUS, 0)),
            "05.03.2021 15:07:09.042199  FLEXRAY #1A | type = WUS");
}

}  // namespace
}  // namespace linflexraylines_test
