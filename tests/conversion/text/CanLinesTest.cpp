/*
 * Checks the complete text line of CAN frames, from the time column to the last data byte.
 * canRecord builds a record and decodes it, so those rows cover the decoder as well as the
 * formatter; frames that no record yields are made in memory. Both kinds of message sit in one
 * table and go through a single MessageTextFormatter with its initial settings. A second test
 * changes decimals and time zone on a formatter of its own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "conversion/text/MessageTextFormatter.h"
#include "conversion/text/RecordLineCases.h"
#include "messages/MessageTestSupport.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"

// A named namespace: the test programs build in unity mode, where the other files' helpers meet
// these ones.
namespace canlines_test {
namespace {

using msgtest::Bytes;
using msgtest::append32;
using msgtest::buildRecord;

// 05.03.2021 14:07:09.042199 UTC in microseconds.
constexpr uint64_t kTime = 1614953229ULL * 1000000ULL + 42199;
// Bit 31 of the identifier word selects the extended form: the CANExt tag, the word EXTENDED and
// eight identifier digits instead of three.
constexpr uint32_t kExtendedBit = 0x80000000U;
// Bit 30 marks CAN FD. It does not show in the line, so a standard FD frame looks like a classic
// one.
constexpr uint32_t kFdBit = 0x40000000U;

std::shared_ptr<MessageBase> decode(const Bytes& record) { return linecases::decode(record); }

// A data frame, transmit request or error frame record of ID 0x0B.
std::shared_ptr<MessageBase> canRecord(uint8_t channel, uint8_t kind, uint8_t state, uint32_t idWord,
                                       const Bytes& data) {
  // The state byte mixes an error code with the bit-rate switch and error state flags. The flags
  // alone must not produce an error text; a code beside them must.
  Bytes payload{channel, kind, state};
  // An error frame has no identifier word and no data: idWord and data are dropped and three zero
  // bytes end the payload.
  if (kind == CAN_FRAME_ERROR) {
    payload.insert(payload.end(), {0, 0, 0});
  } else {
    // The byte count itself, so 64 for the longest row.
    payload.push_back(static_cast<uint8_t>(data.size()));
    append32(payload, idWord);
    payload.insert(payload.end(), data.begin(), data.end());
  }
  return decode(buildRecord(MSGID_CAN_EXT, kTime, payload));
}

// The classic CAN record (ID 0x01) has no decoder of its own: a frame made in memory stands for it.
class ClassicCanFrame : public CANTraceMessageBase {
 public:
  // Passes the classic message ID, the common time and error state 0 to the base class, which
  // leaves kind, format, identifier and data to the row.
  ClassicCanFrame(uint8_t channel, int32_t kind, int32_t format, uint32_t id, const Bytes& data)
      : CANTraceMessageBase(MSGID_CAN, kTime, channel, kind, 0, format, static_cast<uint8_t>(data.size()), id,
                            data.data()) {}
  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<ClassicCanFrame>(*this); }
  // Writes nothing. The classic rows still expect full lines, so the text under test does not come
  // from print.
  std::ostream& print(std::ostream& os) const override { return os; }
};

// Counts up from 0, which makes a missing or misplaced byte visible in the long line.
Bytes counting(size_t n) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

// A shared pointer to the base class lets decoded records and frames made in memory share one
// table.
struct LineCase {
  const char* name;
  std::shared_ptr<MessageBase> message;
  const char* expected;
};

// The tag with its channel is padded to 12 characters, so "CAN #256" gets four blanks and "CANExt
// #10" two. The direction takes four characters and a blank. An error text stands directly before
// the identifier with no blank between them. Of the error frames, the acknowledge error goes on to
// show identifier and length; the others end after the bracket.
TEST(CanLinesTest, GoldenLines) {
  const LineCase cases[] = {
      {"received standard frame", canRecord(1, CAN_FRAME_RX, 0, 0x123, {0x01, 0x02}),
       "05.03.2021 14:07:09.0421  CAN #2      | Rx   123  2 01 02"},
      {"transmitted extended frame", canRecord(0, CAN_FRAME_TX, 0, kExtendedBit | 0x100, {}),
       "05.03.2021 14:07:09.0421  CANExt #1   | EXTENDED Tx   00000100  0"},
      {"transmit request", canRecord(2, CAN_FRAME_TXRQ, 0, 0x12, {}),
       "05.03.2021 14:07:09.0421  CAN #3      | TxRq 012  0"},
      {"extended CAN FD frame", canRecord(0, CAN_FRAME_RX, 0, kExtendedBit | kFdBit | 0x1ABCDEF0, {0xAB}),
       "05.03.2021 14:07:09.0421  CANExt #1   | EXTENDED Rx   1abcdef0  1 ab"},
      {"standard CAN FD frame of the extended record takes the short tag",
       canRecord(0, CAN_FRAME_RX, 0, kFdBit | 0x7FF, {0xFF, 0x00}),
       "05.03.2021 14:07:09.0421  CAN #1      | Rx   7ff  2 ff 00"},
      {"two-digit channel", canRecord(9, CAN_FRAME_RX, 0, 0x1, {}),
       "05.03.2021 14:07:09.0421  CAN #10     | Rx   001  0"},
      {"two-digit channel, extended", canRecord(9, CAN_FRAME_RX, 0, kExtendedBit | 0x1, {}),
       "05.03.2021 14:07:09.0421  CANExt #10  | EXTENDED Rx   00000001  0"},
      {"last channel and 64 data bytes", canRecord(255, CAN_FRAME_RX, 0, kFdBit | 0x321, counting(64)),
       "05.03.2021 14:07:09.0421  CAN #256    | Rx   321  64 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 "
       "12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f 20 21 22 23 24 25 26 27 28 29 2a 2b 2c 2d 2e 2f 30 31 32 33 34 35 "
       "36 37 38 39 3a 3b 3c 3d 3e 3f"},
      {"data frame with an error", canRecord(0, CAN_FRAME_RX, CAN_ERR_CRC, 0x7FF, {0xAA}),
       "05.03.2021 14:07:09.0421  CAN #1      | Rx   [error= CRC]7ff  1 aa"},
      {"transmitted frame with an error", canRecord(0, CAN_FRAME_TX, CAN_ERR_BIT0, 0x10, {}),
       "05.03.2021 14:07:09.0421  CAN #1      | Tx   [error= BIT0]010  0"},
      {"bit-rate switch and error state bits do not count as errors",
       canRecord(0, CAN_FRAME_RX, CAN_STATE_BRS | CAN_STATE_ESI, 0x10, {}),
       "05.03.2021 14:07:09.0421  CAN #1      | Rx   010  0"},
      {"error code beside the state bits", canRecord(0, CAN_FRAME_RX, CAN_STATE_BRS | CAN_ERR_STUFF, 0x10, {}),
       "05.03.2021 14:07:09.0421  CAN #1      | Rx   [error= STUFF]010  0"},
      {"error code outside the table", canRecord(0, CAN_FRAME_RX, 0x0C, 0x10, {}),
       "05.03.2021 14:07:09.0421  CAN #1      | Rx   [error= <unknown: 0xc>]010  0"},
      {"acknowledge error frame shows identifier and data", canRecord(0, CAN_FRAME_ERROR, CAN_ERR_ACKNOWLEDGE, 0, {}),
       "05.03.2021 14:07:09.0421  CAN #1      | Error Frame [error= ACKNOWLEDGE]000  0"},
      {"format error frame", canRecord(0, CAN_FRAME_ERROR, CAN_ERR_FORMAT, 0, {}),
       "05.03.2021 14:07:09.0421  CAN #1      | Error Frame [error= FORMAT]"},
      {"error frame without error code", canRecord(3, CAN_FRAME_ERROR, CAN_ERR_NO, 0, {}),
       "05.03.2021 14:07:09.0421  CAN #4      | Error Frame [error= NO]"},
      {"stuff error frame", canRecord(0, CAN_FRAME_ERROR, CAN_ERR_STUFF, 0, {}),
       "05.03.2021 14:07:09.0421  CAN #1      | Error Frame [error= STUFF]"},
      {"bit 1 error frame", canRecord(0, CAN_FRAME_ERROR, CAN_ERR_BIT1, 0, {}),
       "05.03.2021 14:07:09.0421  CAN #1      | Error Frame [error= BIT1]"},
      {"overrun error frame", canRecord(0, CAN_FRAME_ERROR, CAN_ERR_OVERRUN, 0, {}),
       "05.03.2021 14:07:09.0421  CAN #1      | Error Frame [error= OVERRUN]"},
      {"error frame with a code outside the table", canRecord(0, CAN_FRAME_ERROR, 0x0F, 0, {}),
       "05.03.2021 14:07:09.0421  CAN #1      | Error Frame [error= <unknown: 0xf>]"},
      {"frame kind outside the record's range",
       std::make_shared<CANExtTraceMessage>(kTime, 0, 7, 0, CAN_FORMAT_EXTENDED, 1, 0x55, Bytes{0x01}.data()),
       "05.03.2021 14:07:09.0421  CANExt #1   | EXTENDED [Unknown CAN message type 7]"},
      {"classic record", std::make_shared<ClassicCanFrame>(4, CAN_FRAME_RX, CAN_FORMAT_STANDARD, 0x7E8, Bytes{0x02}),
       "05.03.2021 14:07:09.0421  CAN #5      | Rx   7e8  1 02"},
      {"classic record with an extended identifier is never an extended line",
       std::make_shared<ClassicCanFrame>(0, CAN_FRAME_TX, CAN_FORMAT_EXTENDED, 0x1ABCDEF0, Bytes{}),
       "05.03.2021 14:07:09.0421  CAN #1      | Tx   1abcdef0  0"},
  };
  // One formatter serves all rows and is left as constructed: UTC and four decimals. The
  // microseconds 042199 are cut to 0421, not rounded to 0422.
  MessageTextFormatter formatter;
  for (const auto& c : cases) {
    // EXPECT rather than ASSERT, so a wrong line does not hide the rows after it; the name tells
    // which row failed.
    EXPECT_EQ(formatter.format(*c.message), c.expected) << c.name;
  }
}

// CAN lines follow the formatter's decimals and zone.
TEST(CanLinesTest, TimeColumnTakesTheFormattersDecimalsAndZone) {
  MessageTextFormatter formatter;
  formatter.setTimeStampDecimals(6);
  // A POSIX rule: one hour ahead of UTC, two from the last Sunday in March to the last in October.
  // 5 March lies before the change, so 14:07 becomes 15:07.
  formatter.setFormatterTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(formatter.format(*canRecord(0, CAN_FRAME_RX, 0, 0x123, {})),
            "05.03.2021 15:07:09.042199  CAN #1      | Rx   123  0");
}

}  // namespace
}  // namespace canlines_test
