// CAN and CAN FD frames, error frames, the time base, the CAN pseudo frames and analog and
// digital inputs written as CAN frames: read back by python-can's BLF reader and checked field
// by field in the object layouts through the layout dump.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "BlfTestSupport.h"
#include "config/AnalogToCANPseudoSettings.h"
#include "config/DigitalToCANPseudoSettings.h"
#include "messages/MessageTestSupport.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"
#include "messages/system/MarkerMessage.h"
#include "support/TempDir.h"

namespace BLFFileCanTest {

using blftest::Events;
using blftest::Field;
using blftest::kBegin;
using blftest::kSecond;
using blftest::Messages;
using testsupport::TempDir;

std::vector<uint8_t> counting(size_t n, uint8_t first = 0) {
  std::vector<uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

std::shared_ptr<CANExtTraceMessage> can(uint64_t t, uint8_t channel, int32_t kind, uint8_t state, int32_t format,
                                        uint32_t id, const std::vector<uint8_t>& data) {
  return std::make_shared<CANExtTraceMessage>(t, channel, kind, state, format, static_cast<uint8_t>(data.size()), id,
                                              data.data());
}

std::string hex(const std::vector<uint8_t>& bytes) { return blftest::hexOf(bytes.data(), bytes.size()); }

std::string us(uint64_t t) { return std::to_string(t); }

// Every kind of CAN frame, as python-can reads it: the time to the microsecond, the logger's
// channel (python-can counts from 0 as the logger does), identifier, format, CAN FD bits,
// error, direction, data length and bytes. Plain error frames, which python-can passes over,
// are checked in their layout below.
TEST(BLFFileCan, FramesReadBackByPythonCan) {
  const uint64_t t = kBegin + 2 * kSecond + 123450;
  const auto d64 = counting(64, 0x40);
  struct Case {
    const char* name;
    std::shared_ptr<CANExtTraceMessage> frame;
    std::string read;
  };
  const std::vector<Case> cases = {
      {"classic standard received", can(t, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 0x123, {0xA1, 0xB2, 0xC3}),
       "frame " + us(t) + " 0 123 0 0 0 0 0 0 1 3 a1b2c3"},
      {"classic extended transmitted", can(t + 10, 1, CAN_FRAME_TX, 0, CAN_FORMAT_EXTENDED, 0x1ABCDEF, counting(8)),
       "frame " + us(t + 10) + " 1 1ABCDEF 1 0 0 0 0 0 0 8 0001020304050607"},
      {"classic empty transmit request", can(t + 20, 2, CAN_FRAME_TXRQ, 0, CAN_FORMAT_STANDARD, 0x7FF, {}),
       "frame " + us(t + 20) + " 2 7FF 0 0 0 0 0 0 1 0 -"},
      {"CAN FD received with bit-rate switch, 12 bytes",
       can(t + 30, 3, CAN_FRAME_RX, CAN_STATE_BRS, CAN_FORMAT_FD_STD, 0x100, counting(12, 0x10)),
       "frame " + us(t + 30) + " 3 100 0 1 1 0 0 0 1 12 " + hex(counting(12, 0x10))},
      {"CAN FD extended transmitted with error state indicator, 64 bytes",
       can(t + 40, 0, CAN_FRAME_TX, CAN_STATE_ESI, CAN_FORMAT_FD_EXT, 0x18FEF100, d64),
       "frame " + us(t + 40) + " 0 18FEF100 1 1 0 1 0 0 0 64 " + hex(d64)},
      {"received frame with an acknowledge error",
       can(t + 60, 2, CAN_FRAME_RX, CAN_ERR_ACKNOWLEDGE, CAN_FORMAT_STANDARD, 0x321, {0x11, 0x22}),
       "frame " + us(t + 60) + " 2 321 0 0 0 0 1 0 1 2 1122"},
  };
  TempDir dir;
  Events events;
  auto writer = blftest::makeWriter(events);
  Messages messages;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    messages.push_back(c.frame);
    expected.push_back(c.read);
  }
  const std::string path = dir.file("can.blf");
  blftest::writeAll(*writer, path, messages);
  EXPECT_EQ(blftest::pythonCanFrames(dir, path), expected);
  EXPECT_TRUE(events.seen.empty());
  EXPECT_EQ(writer->getFirstTimeStamp(), kBegin + 2 * kSecond);
  EXPECT_EQ(writer->getLastTimeStamp(), t + 60);
}

// The fields python-can does not show, at the offsets of the object layouts: object types and
// sizes, channel widths, DLC codes, direction flags, CAN FD flags, the extended error data.
TEST(BLFFileCan, ObjectsFollowTheirLayouts) {
  const uint64_t t = kBegin + 10;
  struct Case {
    const char* name;
    std::shared_ptr<CANExtTraceMessage> frame;
    uint32_t type;
    uint32_t size;
    std::vector<Field> fields;
  };
  const std::vector<Case> cases = {
      {"classic transmit request: flags 2", can(t, 4, CAN_FRAME_TXRQ, 0, CAN_FORMAT_EXTENDED, 0x1234567, {9, 8}), 1, 48,
       {{32, 2, 5}, {34, 1, 2}, {35, 1, 2}, {36, 4, 0x81234567}, {40, 2, 0x0809}, {42, 6, 0}}},
      {"classic transmitted: flags 1", can(t, 0, CAN_FRAME_TX, 0, CAN_FORMAT_STANDARD, 0x7FF, {}), 1, 48,
       {{32, 2, 1}, {34, 1, 1}, {35, 1, 0}, {36, 4, 0x7FF}}},
      {"CAN FD of 12 bytes: DLC 9, 12 valid bytes",
       can(t, 6, CAN_FRAME_RX, CAN_STATE_BRS | CAN_STATE_ESI, CAN_FORMAT_FD_EXT, 0x1FFFFFFF, counting(12, 1)), 101, 144,
       {{32, 1, 7}, {33, 1, 9}, {34, 1, 12}, {35, 1, 0}, {36, 4, 0x9FFFFFFF}, {40, 4, 0},
        {44, 4, 0x1000 | 0x200 | 0x2000 | 0x4000}, {48, 8, 0}, {56, 8, 0}, {64, 2, 0}, {66, 1, 0},
        {72, 8, 0x0807060504030201}, {80, 4, 0x0C0B0A09}, {84, 8, 0}}},
      {"CAN FD of 25 bytes transmitted: DLC 13, direction 1",
       can(t, 0, CAN_FRAME_TX, 0, CAN_FORMAT_FD_STD, 0x12, counting(25)), 101, 144,
       {{32, 1, 1}, {33, 1, 13}, {34, 1, 25}, {36, 4, 0x12}, {44, 4, 0x1000 | 0x40}, {66, 1, 1}}},
      {"CAN FD transmit request: flag 0x80, direction 2",
       can(t, 0, CAN_FRAME_TXRQ, 0, CAN_FORMAT_FD_STD, 0x12, counting(8)), 101, 144,
       {{33, 1, 8}, {44, 4, 0x1000 | 0x80}, {66, 1, 2}}},
      {"acknowledge error of a classic frame",
       can(t, 2, CAN_FRAME_RX, CAN_ERR_ACKNOWLEDGE, CAN_FORMAT_EXTENDED, 0x1ABCDEF, {0xAA, 0xBB, 0xCC}), 73, 64,
       {{32, 2, 3}, {34, 2, 0}, {36, 4, 2}, {40, 1, 0}, {41, 1, 0}, {42, 1, 3}, {43, 1, 0}, {44, 4, 0},
        {48, 4, 0x1ABCDEF}, {52, 2, 0x01FB}, {54, 2, 0}, {56, 8, 0xCCBBAA}}},
      {"acknowledge error of a CAN FD frame",
       can(t, 1, CAN_FRAME_RX, CAN_ERR_ACKNOWLEDGE | CAN_STATE_BRS, CAN_FORMAT_FD_STD, 0x55, counting(20, 1)), 104, 152,
       {{32, 1, 2}, {33, 1, 11}, {34, 1, 20}, {35, 1, 0}, {36, 2, 2}, {38, 2, 0x01FB}, {40, 2, 1 | 2}, {42, 1, 0},
        {44, 4, 0x55}, {48, 8, 0}, {56, 8, 0}, {64, 8, 0}, {72, 2, 0}, {76, 8, 0x0807060504030201},
        {92, 4, 0x14131211}, {96, 8, 0}}},
      {"error frame", can(t, 1, CAN_FRAME_ERROR, CAN_ERR_STUFF, CAN_FORMAT_STANDARD, 0, {}), 2, 40,
       {{32, 2, 2}, {34, 2, 0}, {36, 4, 0}}},
      {"received frame with a CRC error: plain error frame",
       can(t, 3, CAN_FRAME_RX, CAN_ERR_CRC, CAN_FORMAT_STANDARD, 0x321, {0x11}), 2, 40, {{32, 2, 4}, {34, 2, 0}}},
      {"transmitted frame with a bit error: plain error frame",
       can(t, 5, CAN_FRAME_TX, CAN_ERR_BIT1, CAN_FORMAT_FD_STD, 0x55, counting(3)), 2, 40,
       {{32, 2, 6}, {34, 2, 0}, {36, 4, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Events events;
    auto writer = blftest::makeWriter(events);
    const std::string path = dir.file("fields.blf");
    blftest::writeAll(*writer, path, {c.frame});
    const blftest::Dump dump = blftest::dumpObjects(dir, path);
    EXPECT_TRUE(dump.errors.empty()) << dump.errors.front();
    ASSERT_EQ(dump.objects.size(), 1u);
    const blftest::DumpedObject& o = dump.objects[0];
    EXPECT_EQ(o.type, c.type);
    EXPECT_EQ(o.headerVersion, 1u);
    EXPECT_EQ(o.size, c.size);
    EXPECT_EQ(o.flags, 1u);  // time stamps in 10 µs
    EXPECT_EQ(o.timeStamp, 1u);
    blftest::expectFields(o, c.fields);
  }
}

// Object times count from the span's begin without its fraction of a second, which the file
// header holds: a reader adding the two gets each message's own time. A message before that
// second has no place in the unsigned object time: it is reported and left out.
TEST(BLFFileCan, TimesCountFromTheStartInTheHeader) {
  const uint64_t begin = kBegin + 1500000;  // 1.5 s after a whole second
  TempDir dir;
  Events events;
  auto writer = blftest::makeWriter(events, begin);
  const std::string path = dir.file("times.blf");
  blftest::writeAll(*writer, path,
                    {can(kBegin - 10, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 0x1, {}),
                     can(begin + 20, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 0x2, {}),
                     can(begin + 3 * kSecond + 990, 1, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 0x3, {})});
  EXPECT_EQ(blftest::pythonCanFrames(dir, path),
            (std::vector<std::string>{"frame " + us(begin + 20) + " 0 2 0 0 0 0 0 0 1 0 -",
                                      "frame " + us(begin + 3 * kSecond + 990) + " 1 3 0 0 0 0 0 0 1 0 -"}));
  const blftest::Dump dump = blftest::dumpObjects(dir, path);
  EXPECT_EQ(dump.header, "0 1 0 0 2 2021-03-05 14:07:10.000");
  ASSERT_EQ(dump.objects.size(), 2u);
  EXPECT_EQ(dump.objects[0].timeStamp, 50002u);  // 0.500020 s in 10 µs
  EXPECT_EQ(events.seen, std::vector<std::string>{"invalid BLF 11"});
}

// Frames no CAN object can carry are reported and not written: a classic frame of more than 8
// data bytes, a CAN FD frame on a channel the one-byte field cannot number.
TEST(BLFFileCan, FramesWithoutAnObjectAreReported) {
  TempDir dir;
  Events events;
  auto writer = blftest::makeWriter(events);
  const std::string path = dir.file("refused.blf");
  blftest::writeAll(*writer, path,
                    {can(kBegin + 10, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 0x10, counting(12)),
                     can(kBegin + 20, 255, CAN_FRAME_RX, 0, CAN_FORMAT_FD_STD, 0x11, counting(12)),
                     can(kBegin + 30, 255, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 0x12, counting(8))});
  EXPECT_EQ(events.seen, (std::vector<std::string>{"invalid BLF 11", "invalid BLF 11"}));
  EXPECT_EQ(blftest::pythonCanFrames(dir, path),
            std::vector<std::string>{"frame " + us(kBegin + 30) + " 255 12 0 0 0 0 0 0 1 8 0001020304050607"});
}

std::shared_ptr<MessageBase> marker(uint64_t t, uint16_t number) { return std::make_shared<MarkerMessage>(number, t); }

// The time-stamp pseudo frame comes before the first message of each new second of message
// time, stamped with the whole second; its data carries hour, minute, second, day, month and
// year (from 1792) at the configured bit positions. A marker goes to the listeners and becomes
// a frame with its number at the configured position.
TEST(BLFFileCan, PseudoFramesCarryTimeAndMarkerNumber) {
  CANPseudoMsgSettings settings;
  settings.timeStampActive = true;
  settings.channelIndexTimeStamp = 0x105;  // the low byte counts
  settings.dlcTimeStamp = 6;
  settings.canIdTimeStamp = 0x7F0;
  settings.secBitPos = 0;
  settings.minBitPos = 8;
  settings.hourBitPos = 16;
  settings.dayBitPos = 24;
  settings.monthBitPos = 32;
  settings.yearBitPos = 40 + 64;  // modulo 64
  settings.triggerActive = true;
  settings.channelIndexTrigger = 2;
  settings.dlcTrigger = 12;  // at most the 8 bytes of the value
  settings.canIdTrigger = 0x7F1;
  settings.triggerNumBitPos = 12;
  TempDir dir;
  Events events;
  auto writer = blftest::makeWriter(events);
  writer->setCanPseudoMsgSettings(settings);
  const std::string path = dir.file("pseudo.blf");
  const uint64_t t = kBegin + 400000;
  blftest::writeAll(*writer, path,
                    {can(t, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 0x1, {}),
                     can(t + 500000, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 0x2, {}),
                     can(t + 1000000, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 0x3, {}),
                     marker(t + 1000010, 0xABC)});
  // 14:07:09 and 14:07:10 on 05.03.2021; 2021 - 1792 = 229 = 0xE5.
  EXPECT_EQ(blftest::pythonCanFrames(dir, path),
            (std::vector<std::string>{
                "frame " + us(kBegin) + " 5 7F0 0 0 0 0 0 0 1 6 09070e0503e5",
                "frame " + us(t) + " 0 1 0 0 0 0 0 0 1 0 -",
                "frame " + us(t + 500000) + " 0 2 0 0 0 0 0 0 1 0 -",
                "frame " + us(kBegin + kSecond) + " 5 7F0 0 0 0 0 0 0 1 6 0a070e0503e5",
                "frame " + us(t + 1000000) + " 0 3 0 0 0 0 0 0 1 0 -",
                "frame " + us(t + 1000010) + " 2 7F1 0 0 0 0 0 0 1 8 00c0ab0000000000",
            }));
  EXPECT_EQ(events.seen, std::vector<std::string>{"marker 2748"});
}

// A zone text that cannot convert a time: the time-stamp pseudo frame, which needs the local
// calendar, is left out and the header holds the start in UTC; the frames are written.
TEST(BLFFileCan, ZoneThatCannotConvertLeavesOutTheTimeFrame) {
  CANPseudoMsgSettings settings;
  settings.timeStampActive = true;
  settings.dlcTimeStamp = 8;
  settings.canIdTimeStamp = 0x7F0;
  TempDir dir;
  Events events;
  auto writer = blftest::makeWriter(events);
  writer->setTimeZone("no zone at all");
  writer->setCanPseudoMsgSettings(settings);
  const std::string path = dir.file("zone.blf");
  blftest::writeAll(*writer, path, {can(kBegin + 10, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 0x1, {})});
  EXPECT_EQ(blftest::pythonCanFrames(dir, path),
            std::vector<std::string>{"frame " + us(kBegin + 10) + " 0 1 0 0 0 0 0 0 1 0 -"});
  EXPECT_EQ(blftest::dumpObjects(dir, path).header, "0 1 0 0 1 2021-03-05 14:07:09.000");
}

// A file of markers only has no data; each marker still goes to the listeners.
TEST(BLFFileCan, MarkersAloneLeaveTheFileWithoutData) {
  TempDir dir;
  Events events;
  auto writer = blftest::makeWriter(events);
  ASSERT_TRUE(writer->open(dir.file("markers.blf")));
  writer->write(*marker(kBegin + 5, 1));
  writer->write(*marker(kBegin + 6, 2));
  EXPECT_FALSE(writer->hasData());
  writer->write(*can(kBegin + 7, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 0x1, {}));
  EXPECT_TRUE(writer->hasData());
  EXPECT_TRUE(writer->close());
  EXPECT_EQ(events.seen, (std::vector<std::string>{"marker 1", "marker 2"}));
}

std::shared_ptr<MessageBase> digital(uint64_t t, uint16_t port, uint16_t data) {
  auto message = std::make_shared<GpioTraceMessage>(t);
  GpioPortEntry entry;
  entry.port = port;
  entry.mask = 0xFFFF;
  entry.data = data;
  message->addPort(entry);
  return message;
}

// An analog record as a logger writes it: one 9-byte entry per port (port, flags, value, scale,
// unit).
std::shared_ptr<MessageBase> analog(uint64_t t, uint16_t port, int32_t value) {
  msgtest::Bytes payload;
  msgtest::append16(payload, port);
  msgtest::append8(payload, 0x01);
  msgtest::append32(payload, static_cast<uint32_t>(value));
  msgtest::append8(payload, 0xFD);
  msgtest::append8(payload, 2);
  const msgtest::Bytes record = msgtest::buildRecord(MSGID_ANALOG, t, payload);
  return std::shared_ptr<MessageBase>(AnalogTraceMessage::create(record.data(), record.size()).release());
}

// Analog and digital ports with settings become CAN frames (the analog value in the database
// message's signal, the digital port's low data byte); a port without settings is reported.
TEST(BLFFileCan, InputsBecomeCanFramesOfTheirPorts) {
  TempDir dir;
  const std::string dbc = dir.file("analog.dbc");
  testsupport::writeFile(dbc, "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: Logger\n\nBO_ 1024 Analog: 4 Logger\n"
                              " SG_ Value : 0|32@1+ (1,0) [0|0] \"\" Logger\n");
  AnalogToCANPseudoSettings analogSettings;
  analogSettings.setAnalogToCANPseudoActive(true);
  ASSERT_TRUE(analogSettings.addPortSettings(AnalogPortSettings(true, 3, 1024, 0, dbc)));
  DigitalToCANPseudoSettings digitalSettings;
  digitalSettings.setDigitalToCANPseudoActive(true);
  digitalSettings.addPortSettings(DigitalPortSettings(true, 1, 0x18FEF100, 2, true));
  Events events;
  auto writer = blftest::makeWriter(events);
  writer->setAnalogToCanPseudoSettings(analogSettings);
  writer->setDigitalToCanPseudoSettings(digitalSettings);
  const std::string path = dir.file("inputs.blf");
  blftest::writeAll(*writer, path,
                    {analog(kBegin + 100, 0, 0x01020304), digital(kBegin + 200, 2, 0xA5C3),
                     analog(kBegin + 300, 1, 7), digital(kBegin + 400, 3, 1),
                     std::make_shared<AnalogTraceMessage>(kBegin + 500)});
  EXPECT_EQ(blftest::pythonCanFrames(dir, path),
            (std::vector<std::string>{"frame " + us(kBegin + 100) + " 3 400 0 0 0 0 0 0 1 4 04030201",
                                      "frame " + us(kBegin + 200) + " 1 18FEF100 1 0 0 0 0 0 1 1 c3"}));
  EXPECT_EQ(events.seen, (std::vector<std::string>{"invalid BLF 18", "invalid BLF 19"}));
  EXPECT_EQ(writer->getLastTimeStamp(), kBegin + 200);
}

}  // namespace BLFFileCanTest
