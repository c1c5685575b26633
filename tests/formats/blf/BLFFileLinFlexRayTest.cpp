// LIN frames, wake-ups and errors, FlexRay frames and symbols (with the look-behind that makes
// a wake-up pattern of CAS symbols) and the FlexRay marker pseudo frame: the objects checked
// field by field through the layout dump and read back by tshark.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BlfTestSupport.h"
#include "client/base/FlexRayPseudoMsgSettings.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/flexray/FlexRayFrame.h"
#include "messages/lin/LINTraceMessage.h"
#include "messages/system/MarkerMessage.h"
#include "support/TempDir.h"

namespace BLFFileLinFlexRayTest {

using blftest::Events;
using blftest::Field;
using blftest::kBegin;
using blftest::kSecond;
using blftest::Messages;
using testsupport::TempDir;

// Timing of the LIN frames: bit time 52 µs, break 700 µs, delimiter 60 µs, header 1300 µs
// (25 bits), frame 4000 µs (77 bits).
std::shared_ptr<LINTraceMessage> lin(uint64_t t, uint8_t channel, uint8_t status, uint8_t idByte,
                                     const std::vector<uint8_t>& bytes, uint16_t frameTime = 4000) {
  return std::make_shared<LINTraceMessage>(t, channel, status, 52, frameTime, 700, 60, 1300, idByte, bytes.data(),
                                           bytes.size());
}

// A written file's objects; fails the test when the dump found the file broken.
blftest::Dump written(const TempDir& dir, BLFFile& writer, const Messages& messages) {
  const std::string path = dir.file("out.blf");
  blftest::writeAll(writer, path, messages);
  blftest::Dump dump = blftest::dumpObjects(dir, path);
  EXPECT_TRUE(dump.errors.empty()) << dump.errors.front();
  return dump;
}

TEST(BLFFileLin, ProtectedIdentifiersCarryTheirParity) {
  EXPECT_EQ(LINTraceMessage::protectedIdOf(0), 0x80);
  EXPECT_EQ(LINTraceMessage::protectedIdOf(1), 0xC1);
  EXPECT_EQ(LINTraceMessage::protectedIdOf(0x10), 0x50);
  EXPECT_EQ(LINTraceMessage::protectedIdOf(0x3C), 0x3C);
  EXPECT_EQ(LINTraceMessage::protectedIdOf(63), 0xBF);
}

// Each kind of LIN record becomes its object: frames whose checksum fits (classic, or enhanced
// on a channel that allows it), checksum errors, receive errors with their reason, wake-ups.
// Channel 1 speaks LIN 1.3, which knows only the classic checksum.
TEST(BLFFileLin, RecordsBecomeTheirObjects) {
  const uint64_t t = kBegin + 5 * kSecond;
  // Identifier 1 (protected 0xC1): data 01 02 and the enhanced checksum 255 - (3 + 0xC1).
  const std::vector<uint8_t> enhanced{0x01, 0x02, 0x3B};
  struct Case {
    const char* name;
    std::shared_ptr<LINTraceMessage> record;
    uint32_t type;
    uint32_t size;
    std::vector<Field> fields;
  };
  const std::vector<Case> cases = {
      {"classic checksum", lin(t, 0, 0, 0x50, {0x20, 0xDF}), 57, 184,
       {{32, 8, (5 * kSecond - 4000) * 1000}, {40, 4, 1000000 / 52}, {44, 2, 1}, {46, 2, 0}, {48, 8, 700000},
        {56, 8, 60000}, {64, 5, 0}, {69, 1, 0x10}, {70, 1, 1}, {71, 1, 1}, {72, 8, 0}, {136, 8, 0},
        {144, 8, 0xDF20}, {152, 2, 0xDF}, {154, 6, 0}, {160, 1, 0xFF}, {161, 7, 0}, {168, 16, 0}}},
      {"enhanced checksum", lin(t, 0, 0, 0xC1, enhanced), 57, 184,
       {{44, 2, 1}, {69, 1, 1}, {70, 1, 2}, {71, 1, 1}, {144, 8, 0x3B0201}, {152, 2, 0x3B}}},
      {"enhanced checksum on a LIN 1.3 channel", lin(t, 1, 0, 0xC1, enhanced), 12, 56,
       {{32, 2, 2}, {34, 1, 1}, {35, 1, 2}, {36, 8, 0x0201}, {44, 1, 0}, {45, 1, 0xFF}, {46, 1, 25}, {47, 1, 77},
        {48, 2, 0x3B}, {50, 2, 0}, {52, 4, 0}}},
      {"eight data bytes with a wrong checksum", lin(t, 2, 0, 0x80, {1, 2, 3, 4, 5, 6, 7, 8, 0}), 12, 56,
       {{32, 2, 3}, {34, 1, 0}, {35, 1, 8}, {36, 8, 0x0807060504030201}, {48, 2, 0}}},
      {"a frame longer than the one-byte bit count", lin(t, 0, 0, 0x80, {1, 0}, 60000), 12, 56,
       {{46, 1, 25}, {47, 1, 255}}},
      {"framing error", lin(t, 0, 0x08, 0x50, {0x55, 0xAA}), 14, 48,
       {{32, 2, 1}, {34, 1, 0x10}, {35, 1, 1}, {36, 1, 0}, {37, 1, 0xFF}, {38, 1, 25}, {39, 1, 77}, {40, 1, 32},
        {41, 1, 0x55}, {42, 1, 0}, {43, 1, 0}, {44, 4, 0}}},
      {"sync delimiter error", lin(t, 0, 0x10 | 0x80, 0x50, {1, 2}), 14, 48, {{40, 1, 1}, {41, 1, 0}}},
      {"second sync error", lin(t, 0, 0x20, 0x50, {1, 2}), 14, 48, {{40, 1, 2}}},
      {"time-out waiting for the identifier", lin(t, 0, 0x40, 0x50, {1, 2}), 14, 48, {{40, 1, 3}}},
      {"no data bytes", lin(t, 0, 0, 0x50, {}), 14, 48, {{35, 1, 0}, {40, 1, 68}, {41, 1, 0}}},
      {"parity bits wrong", lin(t, 0, 0, 0x10, {0x20, 0xDF}), 14, 48, {{34, 1, 0x10}, {40, 1, 19}, {41, 1, 0x10}}},
      {"other receive error only", lin(t, 0, 0x80, 0x50, {0x20, 0xDF}), 14, 48, {{40, 1, 0}, {41, 1, 0}}},
      {"wake-up", std::make_shared<LINTraceMessage>(t, 3, 0x01, 52, 250), 21, 40,
       {{32, 2, 4}, {34, 1, 0}, {35, 1, 0}, {36, 4, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Events events;
    auto writer = blftest::makeWriter(events);
    writer->setLinVersions({"2.1", "1.3"});
    const blftest::Dump dump = written(dir, *writer, {c.record});
    ASSERT_EQ(dump.objects.size(), 1u);
    const blftest::DumpedObject& o = dump.objects[0];
    EXPECT_EQ(o.type, c.type);
    EXPECT_EQ(o.headerVersion, 1u);
    EXPECT_EQ(o.size, c.size);
    EXPECT_EQ(o.timeStamp, 5 * kSecond / 10);
    blftest::expectFields(o, c.fields);
    EXPECT_TRUE(events.seen.empty());
    EXPECT_TRUE(writer->hasData());
  }
}

// A frame that ended 1 ms after the start began before it: its start of frame is the start
// itself, not a time before it.
TEST(BLFFileLin, StartOfFrameIsNotBeforeTheStart) {
  TempDir dir;
  Events events;
  auto writer = blftest::makeWriter(events);
  const blftest::Dump dump = written(dir, *writer, {lin(kBegin + 1000, 0, 0, 0x50, {0x20, 0xDF})});
  ASSERT_EQ(dump.objects.size(), 1u);
  EXPECT_EQ(dump.objects[0].type, 57u);
  blftest::expectFields(dump.objects[0], {{32, 8, 0}});
}

// A LIN record that holds more bytes than a frame's eight and its checksum cannot be an object.
TEST(BLFFileLin, OversizedRecordIsReported) {
  auto record = lin(kBegin + 10, 0, 0, 0x50, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  record->push_back(10);
  TempDir dir;
  Events events;
  auto writer = blftest::makeWriter(events);
  EXPECT_TRUE(written(dir, *writer, {record}).objects.empty());
  EXPECT_EQ(events.seen, std::vector<std::string>{"invalid BLF 6"});
}

// A FlexRay record on the logger's channel byte (bit 0 the FlexRay channel, bits 1-7 the
// logger channel).
std::shared_ptr<FlexRayExtTraceMessage> flexRay(uint64_t t, uint8_t kind, uint8_t channel, const FlexRayFrame& frame) {
  return std::make_shared<FlexRayExtTraceMessage>(t, qdpFlexRayHeader_t(kind, channel, 0), frame);
}

std::shared_ptr<FlexRayExtTraceMessage> symbol(uint64_t t, uint8_t kind) {
  return flexRay(t, kind, 0x02, FlexRayFrame(0, 0, 0, 0, 9, nullptr, nullptr));
}

// A frame whose CRCs are right (computeHeaderCrc and computeFrameCrc of the message model), or
// zero when `correct` is false.
FlexRayFrame frame(uint8_t indicators, uint16_t id, uint8_t cycle, const std::vector<uint16_t>& words, uint8_t channel,
                   bool correct) {
  const FlexRayFrame plain(indicators, id, static_cast<uint8_t>(words.size()), 0, cycle, words.data(), nullptr);
  if (!correct) return plain;
  const FlexRayFrame withHeaderCrc(indicators, id, static_cast<uint8_t>(words.size()), plain.computeHeaderCrc(), cycle,
                                   words.data(), nullptr);
  const uint32_t crc = withHeaderCrc.computeFrameCrc(channel);
  const uint8_t trailer[3] = {static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 8),
                              static_cast<uint8_t>(crc)};
  return FlexRayFrame(indicators, id, static_cast<uint8_t>(words.size()), plain.computeHeaderCrc(), cycle,
                      words.data(), trailer);
}

// Frames and single symbols of the full FlexRay record: channel, mask and cluster from the
// channel byte, the CRCs' validity in tag and data, the frame flags from the indicator bits,
// the payload high byte first.
TEST(BLFFileFlexRay, FramesAndSymbolsBecomeTheirObjects) {
  const uint64_t t = kBegin + 2 * kSecond;
  const FlexRayFrame good = frame(0x0E, 0x123, 17, {0x1122, 0x3344}, 0x03, true);
  const uint32_t goodCrc = good.getTrailerCrc()[0] << 16 | good.getTrailerCrc()[1] << 8 | good.getTrailerCrc()[2];
  struct Case {
    const char* name;
    std::shared_ptr<FlexRayExtTraceMessage> record;
    uint32_t type;
    uint32_t size;
    std::vector<Field> fields;
  };
  const std::vector<Case> cases = {
      {"static frame with right CRCs on channel B of logger channel 1",
       flexRay(t, qdpFlexRayHeader_t::FR_STATIC, 0x03, good), 66, 376,
       {{32, 2, 2}, {34, 2, 2}, {36, 2, 2}, {38, 2, 0}, {40, 4, 0}, {44, 4, 1}, {48, 2, 0x123},
        {50, 2, good.getHeaderCrc()}, {52, 2, good.getHeaderCrc()}, {54, 2, 4}, {56, 2, 4}, {58, 2, 17}, {60, 4, 0},
        {64, 4, 0}, {68, 4, 0x02 | 0x04 | 0x10}, {72, 4, 0}, {76, 4, goodCrc}, {80, 4, 0}, {84, 8, 0}, {92, 8, 0},
        {112, 4, 0}, {116, 4, 0x44332211}, {120, 8, 0}}},
      {"dynamic null frame with wrong CRCs",
       flexRay(t, qdpFlexRayHeader_t::FR_DYNAMIC, 0x00, frame(0x01, 0x7FF, 63, {0xBEEF}, 0x00, false)), 66, 376,
       {{32, 2, 1}, {36, 2, 1}, {44, 4, 0}, {48, 2, 0x7FF}, {54, 2, 2}, {58, 2, 63}, {60, 4, 5}, {64, 4, 0x300},
        {68, 4, 0x100000 | 0x02 | 0x01 | 0x08}, {76, 4, 0}, {116, 2, 0xEFBE}}},
      {"wake-up symbol", symbol(t, qdpFlexRayHeader_t::FR_WUS), 48, 104,
       {{32, 2, 2}, {34, 2, 2}, {36, 2, 1}, {38, 1, 9}, {40, 4, 0}, {44, 4, 1}, {48, 20, 0}, {68, 2, 3}, {70, 34, 0}}},
      {"media access test symbol", symbol(t, qdpFlexRayHeader_t::FR_MTS), 48, 104, {{68, 2, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Events events;
    auto writer = blftest::makeWriter(events);
    const blftest::Dump dump = written(dir, *writer, {c.record});
    ASSERT_EQ(dump.objects.size(), 1u);
    const blftest::DumpedObject& o = dump.objects[0];
    EXPECT_EQ(o.type, c.type);
    EXPECT_EQ(o.size, c.size);
    EXPECT_EQ(o.timeStamp, 2 * kSecond / 10);
    blftest::expectFields(o, c.fields);
    EXPECT_TRUE(events.seen.empty());
  }
}

// tshark's reading of the frame objects: FlexRay channel (Debian 12's tshark also names the
// interface after it: FR-1 for A, FR-2 for B), frame identifier, cycle, payload length in words,
// header CRC and payload, at each frame's time. Its reader leaves out the status objects and
// every LIN object, which the layout tests above check.
TEST(BLFFileFlexRay, FramesReadBackByTshark) {
  const FlexRayFrame good = frame(0x0E, 0x123, 17, {0x1122, 0x3344}, 0x03, true);
  FlexRayPseudoMsgSettings settings;
  settings.active = true;
  settings.channel = 0x04;  // logger channel 2, FlexRay channel A
  settings.slotId = 0x45;
  settings.cycleCount = 3;
  TempDir dir;
  Events events;
  auto writer = blftest::makeWriter(events);
  writer->setFlexRayPseudoMsgSettings(settings);
  const std::string path = dir.file("flexray.blf");
  blftest::writeAll(*writer, path,
                    {flexRay(kBegin + 2 * kSecond, qdpFlexRayHeader_t::FR_STATIC, 0x03, good),
                     flexRay(kBegin + 2 * kSecond + 250, qdpFlexRayHeader_t::FR_DYNAMIC, 0x00,
                             frame(0x01, 0x7FF, 63, {0xBEEF, 0x0102, 0x0304}, 0x00, false)),
                     std::make_shared<MarkerMessage>(0x0A0B, kBegin + 3 * kSecond)});
  EXPECT_EQ(blftest::commandLines(dir, "(tshark -r '" + path +
                                           "' -T fields -e frame.time_epoch -e frame.interface_name -e flexray.ch "
                                           "-e flexray.fid -e flexray.cc -e flexray.pl -e flexray.hcrc -e data.data "
                                           "2>/dev/null)"),
            (std::vector<std::string>{
                "1614953231.000000000\tFR-2\t1\t291\t17\t2\t" + std::to_string(good.getHeaderCrc()) + "\t11223344",
                "1614953231.000250000\tFR-1\t0\t2047\t63\t3\t0\tbeef01020304",
                "1614953232.000000000\tFR-1\t0\t69\t3\t1\t0\t0a0b"}));
}

// Record kinds without an object are reported: symbols the logger could not tell apart, an
// undefined low phase, raw data.
TEST(BLFFileFlexRay, KindsWithoutAnObjectAreReported) {
  TempDir dir;
  Events events;
  auto writer = blftest::makeWriter(events);
  const blftest::Dump dump =
      written(dir, *writer,
              {symbol(kBegin + 10, qdpFlexRayHeader_t::FR_WUS_OR_CAS_MTS),
               symbol(kBegin + 20, qdpFlexRayHeader_t::FR_UNDEFINED_LOW),
               std::make_shared<FlexRayExtTraceMessage>(kBegin + 30, qdpFlexRayHeader_t(qdpFlexRayHeader_t::FR_INVALID, 0, 2),
                                                        std::vector<uint8_t>{1, 2})});
  EXPECT_TRUE(dump.objects.empty());
  EXPECT_EQ(events.seen, (std::vector<std::string>{"invalid BLF 21", "invalid BLF 21", "invalid BLF 21"}));
  EXPECT_FALSE(writer->hasData());
}

// A CAS symbol waits for what follows: one 6 to 25 µs later makes it the end of a wake-up
// pattern (written as a WUS), and a CAS that followed so marks the next one too. The last CAS
// of a file is written as it stands when the file closes.
TEST(BLFFileFlexRay, CasSymbolsBecomeWakeUpPatterns) {
  const uint64_t t = kBegin + 100;
  const auto cas = [](uint64_t at) { return symbol(at, qdpFlexRayHeader_t::FR_CAS); };
  const auto staticFrame = [](uint64_t at) {
    return flexRay(at, qdpFlexRayHeader_t::FR_STATIC, 0x02, frame(0x04, 5, 0, {1}, 0x02, true));
  };
  struct Case {
    const char* name;
    Messages records;
    // "type/status kind@object time" (10 µs from the start) in file order; frames without kind
    std::vector<std::string> objects;
  };
  const std::vector<Case> cases = {
      {"two CAS 10 µs apart, a third 40 µs later",
       {cas(t), cas(t + 10), cas(t + 50)},
       {"48/3@10", "48/3@11", "48/1@15"}},
      {"CAS and a frame 4 µs later", {cas(t), staticFrame(t + 4)}, {"48/1@10", "66@10"}},
      {"two CAS 30 µs apart", {cas(t), cas(t + 30)}, {"48/1@10", "48/1@13"}},
      {"two CAS 10 µs apart and a frame 10 µs later", {cas(t), cas(t + 10), staticFrame(t + 20)},
       {"48/3@10", "48/3@11", "66@12"}},
      {"a WUS after a single CAS", {cas(t), symbol(t + 10, qdpFlexRayHeader_t::FR_WUS)}, {"48/1@10", "48/3@11"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Events events;
    auto writer = blftest::makeWriter(events);
    const blftest::Dump dump = written(dir, *writer, c.records);
    std::vector<std::string> objects;
    for (const blftest::DumpedObject& o : dump.objects) {
      std::string text = std::to_string(o.type);
      if (o.type == 48) text += "/" + std::to_string(o.field(68, 2));
      objects.push_back(text + "@" + std::to_string(o.timeStamp));
    }
    EXPECT_EQ(objects, c.objects);
    EXPECT_EQ(writer->getLastTimeStamp(), c.records.back()->getTimeStamp());
  }
}

// The FlexRay marker pseudo frame: the marker number as the one payload word of a frame in the
// configured slot (11 bits), cycle (6 bits) and segment, on the configured channel byte.
TEST(BLFFileFlexRay, MarkerBecomesPseudoFrame) {
  FlexRayPseudoMsgSettings settings;
  settings.active = true;
  settings.channel = 0x05;  // logger channel 2, FlexRay channel B
  settings.slotId = 0x18123;
  settings.cycleCount = 0x147;
  settings.dynamicType = true;
  TempDir dir;
  Events events;
  auto writer = blftest::makeWriter(events);
  writer->setFlexRayPseudoMsgSettings(settings);
  const blftest::Dump dump = written(dir, *writer, {std::make_shared<MarkerMessage>(0xA1B2, kBegin + 70)});
  ASSERT_EQ(dump.objects.size(), 1u);
  const blftest::DumpedObject& o = dump.objects[0];
  EXPECT_EQ(o.type, 66u);
  EXPECT_EQ(o.timeStamp, 7u);
  blftest::expectFields(o, {{32, 2, 3}, {36, 2, 2}, {44, 4, 2}, {48, 2, 0x123}, {50, 2, 0}, {54, 2, 2}, {58, 2, 7},
                            {60, 4, 5}, {68, 4, 0x100000 | 0x02}, {76, 4, 0}, {116, 2, 0xB2A1}, {118, 2, 0}});
  EXPECT_EQ(events.seen, std::vector<std::string>{"marker 41394"});
}

}  // namespace BLFFileLinFlexRayTest
