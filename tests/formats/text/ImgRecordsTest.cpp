// The records of the MOST image format, byte for byte against records written by hand from
// the layout, and the frame status byte of the MOST150 frames.
#include "formats/text/ImgRecords.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MostTestMessages.h"
#include "messages/buslevel/ECLMessage.h"
#include "messages/most/MOST150TraceControlMessage.h"
#include "messages/most/MOST150TraceDataMessage.h"
#include "messages/most/MOST25TraceControlMessage.h"

namespace ImgRecordsTest {

namespace {

using mosttest::Bytes;

// Eight different bytes, so that a wrong byte order or a shifted field shows in the expected text.
constexpr uint64_t kTime = 0x0102030405060708ULL;
const std::string kTimeBytes = "08 07 06 05 04 03 02 01";

// Turns the expected text into bytes. Everything but hex digits is skipped, so the blanks may
// group the fields freely. Digits must come in pairs, as a single one left at the end is dropped.
Bytes hex(const std::string& text) {
  Bytes out;
  std::string digits;
  for (const char c : text) {
    // The cast is needed because isxdigit is undefined for negative values, which a plain char can
    // have.
    if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
    digits.push_back(c);
    if (digits.size() == 2) {
      out.push_back(static_cast<uint8_t>(std::stoul(digits, nullptr, 16)));
      digits.clear();
    }
  }
  return out;
}

// Gives the message as the class an append function asks for. The reference points into the
// message, so the unique_ptr must outlive it. A wrong class throws, which ends the test with a
// message instead of using a null pointer.
template <class T>
const T& as(const std::unique_ptr<MessageBase>& message) {
  const T* typed = dynamic_cast<const T*>(message.get());
  if (typed == nullptr) throw std::runtime_error("unexpected message class");
  return *typed;
}

TEST(ImgRecords, RecordsByteForByte) {
  // The message's own time is 1, while the records must show kTime: the append functions take the
  // time from their argument.
  const auto most25Control = mosttest::most25Control(1, 0x1234, 0x5678, 0x9A, {1, 2, 3, 4, 5}, 0xBEEF, 0x33);
  mosttest::Most150Frame noData;
  noData.frameLength = 14;  // inner length 7 + 7: bit 7 clear
  noData.priority = 5;
  noData.target = 0x1234;
  noData.preAck = 0x07;
  noData.packet = 9;
  noData.source = 0x5678;
  noData.crc = 0x9ABC;
  noData.cack = 0x05;
  mosttest::Most150Frame withData = noData;
  // Four data bytes raise the inner length to 11, and 11 + 7 = 18 keeps bit 7 of the status clear.
  withData.frameLength = 18;
  withData.data = {0xD0, 0xD1, 0xD2, 0xD3};
  const auto most150NoData = mosttest::most150Control(1, noData);
  const auto most150WithData = mosttest::most150Control(1, withData);
  mosttest::Most150Frame packet;
  packet.frameLength = 15;  // inner length 12 + 3: bit 7 clear
  packet.target = 0x0102;
  packet.packet = 3;
  packet.source = 0x0405;
  packet.crc = 0x0607;
  packet.data = {0xAA, 0xBB};
  const auto most150Packet = mosttest::most150Data(1, packet);
  const Bytes asyncData{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};

  struct Case {
    const char* name;
    std::function<uint32_t(Bytes&)> append;
    std::string expected;
  };
  // Numbers are low byte first. A head of 22 bytes opens each record: the total size, the kind,
  // two lengths, the time and four more bytes. For MOST25 control the size is 22 + 27 = 49, or
  // 0x31. The first length is the size less 10 and less the second length: 40 - 10 - 6 = 24 for
  // the asynchronous data. For ECL records it stays 16, though their bodies have 4, 5 or 7 bytes.
  // ECL STR splits 0x2F into 0x2F >> 2 = 0x0B and the low bits 1 and 1.
  const std::vector<Case> cases = {
      {"MOST25 control, 5 of 17 data bytes",
       [&](Bytes& out) { return ImgRecords::appendMost25Control(out, kTime, as<MOST25TraceControlMessage>(most25Control)); },
       "31 00 00 00  11 00  27 00  00 00 " + kTimeBytes + " 2e d8 00 10"
       " 00 00  34 12  78 56  9a  01 02 03 04 05 00 00 00 00 00 00 00 00 00 00 00 00  ef be  33"},
      {"MOST25 asynchronous data, 6 bytes",
       [&](Bytes& out) { return ImgRecords::appendMost25Data(out, kTime, 0x1111, 0x2222, asyncData.data(), 6); },
       "28 00 00 00  10 00  18 00  06 00 " + kTimeBytes + " 2e d8 00 21"
       " 28 00  00 01  11 11  02  42  22 22  06 00  a0 a1 a2 a3 a4 a5"},
      {"MOST150 control without data",
       [&](Bytes& out) {
         // The status 0f comes from both acknowledge fields: PreAck 0x07 gives 0x04 and 0x08, CACK
         // 0x05 gives 0x01 and 0x02.
         return ImgRecords::appendMost150Control(out, kTime, as<MOST150TraceControlMessage>(most150NoData));
       },
       "29 00 00 00  1e 00  1f 00  00 00 " + kTimeBytes + " 2e d2 00 10"
       " 29 00 00 00  0f  05  34 12  07  00 00 00 00  09  78 56  bc 9a  05"},
      {"MOST150 control with 4 data bytes",
       [&](Bytes& out) {
         // A zero byte stands before the data and is counted with it, so 4 data bytes are stated
         // as 5 and the record grows from 41 to 46 bytes.
         return ImgRecords::appendMost150Control(out, kTime, as<MOST150TraceControlMessage>(most150WithData));
       },
       "2e 00 00 00  1e 00  1f 00  05 00 " + kTimeBytes + " 2e d2 00 10"
       " 2e 00 00 00  0f  05  34 12  07  05 00 00 00  09  78 56  bc 9a  05  00 d0 d1 d2 d3"},
      {"MOST150 packet data",
       [&](Bytes& out) { return ImgRecords::appendMost150Data(out, kTime, as<MOST150TraceDataMessage>(most150Packet)); },
       "2a 00 00 00  1f 00  1e 00  02 00 " + kTimeBytes + " 2e d2 00 10"
       " 2a 00 00 00  00  02 00 00 00  02 01  00  03  05 04  07 06  00  aa bb"},
      {"ECL STR: node, E and O from the parameter",
       [&](Bytes& out) { return ImgRecords::appendEcl(out, kTime, ECLMessage(ECL_STR, 0x2F, 0x11223344, 1)); },
       "1d 00 00 00  49 00  10 00  00 00 " + kTimeBytes + " 2e d2 00 10  44 33 22 11  0b 01 01"},
      {"ECL STP: the parameter",
       [&](Bytes& out) { return ImgRecords::appendEcl(out, kTime, ECLMessage(ECL_STP, 0x13, 7, 1)); },
       "1b 00 00 00  48 00  10 00  00 00 " + kTimeBytes + " 2e d2 00 10  07 00 00 00  13"},
      {"ECL EWU",
       [&](Bytes& out) { return ImgRecords::appendEcl(out, kTime, ECLMessage(ECL_EWU, 0, 0x100, 1)); },
       "1a 00 00 00  46 00  10 00  00 00 " + kTimeBytes + " 2e d2 00 10  00 01 00 00"},
      {"lock change of status-1 bit 1, clear",
       [&](Bytes& out) {
         // The bus is the byte d2, which is the 210 in the reader's lines; MOST25 has d8, or 216.
         // The body is the single byte 0f, read back as value=15.
         return ImgRecords::appendLockChange(out, kTime, ImgRecords::kBusMost150, ImgRecords::LockKind::Status1Bit1, false);
       },
       "17 00 00 00  04 00  0d 00  00 00 " + kTimeBytes + " 2e d2 00 21  0f"},
      {"node position change, old and new",
       [&](Bytes& out) {
         // The old value comes before the new one, each in a single byte.
         return ImgRecords::appendValueChange(out, kTime, ImgRecords::kBusMost150, ImgRecords::ValueKind::NodePosition,
                                              4, 9);
       },
       "18 00 00 00  05 00  0e 00  00 00 " + kTimeBytes + " 2e d2 00 21  04 09"},
      {"stream chunk of 6 bytes, width 4",
       [&](Bytes& out) {
         // The 6 bytes are no multiple of the width 4 and are still written whole, without
         // filling. Their number appears twice, with 16 bits in the head and 32 in the body.
         return ImgRecords::appendStreamChunk(out, kTime, 0x123, 4, asyncData.data(), asyncData.size());
       },
       "28 00 00 00  1d 00  18 00  06 00 " + kTimeBytes + " 2e d2 00 10"
       " 04  00  01 00 00 00  23 01  06 00 00 00  a0 a1 a2 a3 a4 a5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out{0xEE};  // records are appended behind what the area holds
    const uint32_t size = c.append(out);
    const Bytes expected = hex(c.expected);
    // The returned size covers the new record alone, without the byte that was there before.
    EXPECT_EQ(size, expected.size());
    EXPECT_EQ(Bytes(out.begin() + 1, out.end()), expected);
  }
}

// A record that cannot state its length is refused with 0 and leaves the area as it was. Nothing
// is cut, so a caller can tell a refusal by the 0.
TEST(ImgRecords, CountsThatDoNotFitAppendNothing) {
  const auto longControl = mosttest::most25Control(1, 1, 2, 3, Bytes(18, 0x55));
  const Bytes longData(ImgRecords::kMaxMost25DataBytes + 1, 0x66);
  // One byte more than the 16-bit count in the head can hold; it would wrap to 0.
  const Bytes longChunk(0x10000, 0x77);
  Bytes out;
  EXPECT_EQ(ImgRecords::appendMost25Control(out, kTime, as<MOST25TraceControlMessage>(longControl)), 0u);
  EXPECT_EQ(ImgRecords::appendMost25Data(out, kTime, 1, 2, longData.data(), longData.size()), 0u);
  EXPECT_EQ(ImgRecords::appendStreamChunk(out, kTime, 1, 1, longChunk.data(), longChunk.size()), 0u);
  EXPECT_EQ(ImgRecords::appendEcl(out, kTime, ECLMessage(ECL_RESULT, 1, 2, 3)), 0u);
  EXPECT_TRUE(out.empty());
  // The largest that fit.
  EXPECT_EQ(ImgRecords::appendMost25Data(out, kTime, 1, 2, longData.data(), ImgRecords::kMaxMost25DataBytes),
            34 + ImgRecords::kMaxMost25DataBytes);
  // Byte 28 is the frame's own length field, 02 for the 6 bytes above. At the largest size it
  // reaches 255, the most a byte can hold, which is where the limit comes from.
  EXPECT_EQ(out[28], 255);
}

TEST(ImgRecords, FrameStatus) {
  struct Case {
    uint8_t preAck, cack;
    uint16_t inner, frame;
    // Decides what is added to the inner length before it is compared with the frame length: 7 for
    // 0, and 3 for 1 and 18.
    uint8_t kind;
    uint8_t expected;
  };
  // The acknowledge rows use 7 and 14, a matching pair, so that bit 7 stays clear and just the bit
  // under test shows. Bits 1 and 2 of PreAck share 0x08, bits 0 and 1 of CACK share 0x01.
  const Case cases[] = {
      {0, 0, 12, 15, 1, 0x00},     // packet: inner + 3 equals the frame length
      {0, 0, 12, 16, 1, 0x80},     // any other pair
      {0, 0, 12, 15, 0, 0x80},     // a control frame counts 7
      {0, 0, 7, 14, 0, 0x00},
      {0, 0, 13, 16, 18, 0x00},    // cut Ethernet counts 3
      {0x01, 0, 7, 14, 0, 0x04},   // PreAck bit 0
      {0x02, 0, 7, 14, 0, 0x08},   // PreAck bit 1
      {0x04, 0, 7, 14, 0, 0x08},   // PreAck bit 2
      {0, 0x01, 7, 14, 0, 0x01},   // CACK bit 0
      {0, 0x02, 7, 14, 0, 0x01},   // CACK bit 1
      {0, 0x04, 7, 14, 0, 0x02},   // CACK bit 2
      {0xF8, 0xF8, 7, 14, 0, 0x00},  // other bits count for nothing
      {0, 0, 0xFFFF, 6, 0, 0x80},  // 65535 + 7 is not 6: no 16-bit wrap
  };
  for (const Case& c : cases) {
    // The byte fields are printed as int, since a stream would show a uint8_t as a character.
    EXPECT_EQ(ImgRecords::frameStatus(c.preAck, c.cack, c.inner, c.frame, c.kind), c.expected)
        << int(c.preAck) << " " << int(c.cack) << " " << c.inner << " " << c.frame << " " << int(c.kind);
  }
}

}  // namespace

}  // namespace ImgRecordsTest
