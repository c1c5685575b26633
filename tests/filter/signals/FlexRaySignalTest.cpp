#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "filter/signals/FlexRaySignal.h"
#include "filter/signals/BaseSignalTestSupport.h"
#include "filter/signals/LINFlexRaySignalTestSupport.h"
#include "messages/MessageTestSupport.h"
#include "messages/core/MessageIds.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"

namespace FlexRaySignalTest {
namespace {

using signaltest::CapturedConsole;
using linfrtest::RawValue;
using linfrtest::readRaw;
using msgtest::Bytes;

constexpr uint8_t kStatic = 16;
constexpr uint8_t kDynamic = 17;

// What a FlexRay record (ID 0x15) carries; the payload has an even number of bytes.
struct FrameFields {
  uint8_t kind = kStatic;
  uint8_t channel = 0x02;  // controller 2, channel A
  uint16_t frameIdWord = 100;
  uint8_t cycleByte = 0;
  Bytes payload;
  uint64_t timeStamp = 1000;
};

// The record as the logger writes it (length word first): kind, channel byte, raw byte count,
// indicators, frame identifier, payload length in words, header CRC, cycle, payload, frame CRC.
Bytes flexRayRecord(const FrameFields& f) {
  Bytes body;
  msgtest::append8(body, f.kind);
  msgtest::append8(body, f.channel);
  msgtest::append16(body, static_cast<uint16_t>(f.payload.size() + 8));
  msgtest::append8(body, 0x08);
  msgtest::append16(body, f.frameIdWord);
  msgtest::append8(body, static_cast<uint8_t>(f.payload.size() / 2));
  msgtest::append16(body, 0x123);
  msgtest::append8(body, f.cycleByte);
  body.insert(body.end(), f.payload.begin(), f.payload.end());
  for (uint8_t crc : {0xAB, 0xCD, 0xEF}) msgtest::append8(body, crc);
  return msgtest::buildRecord(MSGID_FLEXRAY_EXT, f.timeStamp, body);
}

std::unique_ptr<FlexRayExtTraceMessage> flexRayMessage(const FrameFields& f) {
  const Bytes record = flexRayRecord(f);
  std::unique_ptr<MessageBase> message = FlexRayExtTraceMessage::create(record.data(), record.size());
  return std::unique_ptr<FlexRayExtTraceMessage>(static_cast<FlexRayExtTraceMessage*>(message.release()));
}

// A static frame of slot 100, channel byte 2, in the given cycle.
FrameFields frameIn(uint8_t cycle, const Bytes& payload, uint64_t timeStamp = 1000) {
  FrameFields f;
  f.cycleByte = cycle;
  f.payload = payload;
  f.timeStamp = timeStamp;
  return f;
}

flexRayPosition_t position(uint16_t startBit, uint8_t baseCycle = 0, uint8_t repetition = 1, uint16_t slot = 100,
                           bool isStatic = true) {
  flexRayPosition_t p;
  p.startBit = startBit;
  p.isStatic = isStatic;
  p.slot = slot;
  p.baseCycle = baseCycle;
  p.repetition = repetition;
  return p;
}

flexRaySignalDef_t flexRayDef(const std::string& instance, std::vector<flexRayPosition_t> positions, uint8_t bits = 8,
                              bool bigEndian = false, int32_t type = SVT_UNSIGNED) {
  flexRaySignalDef_t def;
  def.instance = instance;
  def.signal = instance;
  def.busType = 4;
  def.channel = 0x02;
  def.bits = bits;
  def.endian = bigEndian;
  def.type = type;
  def.scale = 1;
  def.positions = std::move(positions);
  return def;
}

std::vector<uint64_t> decode(const FrameFields& f, signalRegistry_t& registry) {
  std::vector<uint64_t> ids;
  const bool any = FlexRaySignal::decodeMessage(*flexRayMessage(f), ids, 0, &registry);
  EXPECT_EQ(any, !ids.empty());
  return ids;
}

const Bytes kPayload = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};

// ---------------------------------------------------------------------------------------------
// Cycles: base cycle, then every repetition-th cycle below 64.

struct CycleCase {
  const char* name;
  uint8_t baseCycle;
  uint8_t repetition;
  std::vector<uint8_t> carried;
  std::vector<uint8_t> notCarried;
};

const CycleCase kCycleCases[] = {
    {"base 1 every 4", 1, 4, {1, 5, 9, 61}, {0, 2, 4, 6, 62, 63}},
    {"repetition 0 as every cycle", 3, 0, {3, 4, 40, 63}, {0, 2}},
    {"repetition 64 base only", 10, 64, {10}, {0, 9, 11, 42}},
    {"last cycle", 63, 2, {63}, {0, 1, 61}},
};

class FlexRaySignalCycles : public ::testing::TestWithParam<CycleCase> {};

TEST_P(FlexRaySignalCycles, FoundOnlyInItsCycles) {
  const CycleCase& c = GetParam();
  signalRegistry_t registry;
  FlexRaySignal signal(flexRayDef("FLEXRAY.signal1", {position(0, c.baseCycle, c.repetition)}), false, &registry);
  for (uint8_t cycle : c.carried)
    EXPECT_EQ(decode(frameIn(cycle, kPayload), registry), std::vector<uint64_t>{signal.getId()}) << int{cycle};
  for (uint8_t cycle : c.notCarried) EXPECT_TRUE(decode(frameIn(cycle, kPayload), registry).empty()) << int{cycle};
}

INSTANTIATE_TEST_SUITE_P(Cycles, FlexRaySignalCycles, ::testing::ValuesIn(kCycleCases),
                         linfrtest::caseName<CycleCase>);

// ---------------------------------------------------------------------------------------------
// Which frames reach a signal of the static segment, slot 100, channel byte 2.

struct MatchCase {
  const char* name;
  uint8_t kind;
  uint8_t channel;
  uint16_t frameId;
  uint8_t callerQlx;
  bool decoded;
};

const MatchCase kMatchCases[] = {
    {"same frame", kStatic, 0x02, 100, 0, true},
    // Same slot and cycle in the dynamic segment is another frame.
    {"dynamic segment", kDynamic, 0x02, 100, 0, false},
    {"channel B", kStatic, 0x03, 100, 0, false},
    {"other controller", kStatic, 0x04, 100, 0, false},
    {"other slot", kStatic, 0x02, 101, 0, false},
    {"other cluster member", kStatic, 0x02, 100, 1, false},
    // A symbol record has the frame fields too, but no frame.
    {"wakeup symbol", 0, 0x02, 100, 0, false},
    {"media access test symbol", 5, 0x02, 100, 0, false},
};

class FlexRaySignalMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FlexRaySignalMatch, DecodesOnlyFramesOfItsKey) {
  const MatchCase& c = GetParam();
  signalRegistry_t registry;
  FlexRaySignal signal(flexRayDef("FLEXRAY.signal2", {position(0)}), false, &registry);
  FrameFields f = frameIn(7, kPayload, 4242);
  f.kind = c.kind;
  f.channel = c.channel;
  f.frameIdWord = c.frameId;
  std::vector<uint64_t> ids;
  EXPECT_EQ(FlexRaySignal::decodeMessage(*flexRayMessage(f), ids, c.callerQlx, &registry), c.decoded);
  const RawValue value = readRaw(signal);
  EXPECT_EQ(value.valid, c.decoded);
  if (c.decoded) {
    EXPECT_EQ(ids, std::vector<uint64_t>{signal.getId()});
    EXPECT_EQ(value.raw, 0x12u);
    EXPECT_EQ(value.timestamp, 4242u);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, FlexRaySignalMatch, ::testing::ValuesIn(kMatchCases), linfrtest::caseName<MatchCase>);

TEST(FlexRaySignalMatch, DynamicSignalTakesDynamicFrames) {
  signalRegistry_t registry;
  FlexRaySignal signal(flexRayDef("FLEXRAY.signal3", {position(8, 0, 1, 300, false)}), false, &registry);
  FrameFields f = frameIn(0, kPayload);
  f.frameIdWord = 300;
  EXPECT_TRUE(decode(f, registry).empty());
  f.kind = kDynamic;
  EXPECT_EQ(decode(f, registry), std::vector<uint64_t>{signal.getId()});
  EXPECT_EQ(readRaw(signal).raw, 0x34u);
}

TEST(FlexRaySignalMatch, InvalidFrameRecordDecodesNothing) {
  signalRegistry_t registry;
  FlexRaySignal signal(flexRayDef("FLEXRAY.signal4", {position(0)}), false, &registry);
  // Kind 18: the logger could not decode the frame; what follows the header is raw data.
  Bytes body = {18, 0x02, 0x00, 0x08};
  body.insert(body.end(), {0x08, 0x00, 100, 0x04, 0x01, 0x23, 0x00, 0x12, 0x34});
  const Bytes record = msgtest::buildRecord(MSGID_FLEXRAY_EXT, 1, body);
  const std::unique_ptr<MessageBase> message = FlexRayExtTraceMessage::create(record.data(), record.size());
  std::vector<uint64_t> ids;
  EXPECT_FALSE(FlexRaySignal::decodeMessage(static_cast<const FlexRayExtTraceMessage&>(*message), ids, 0, &registry));
  EXPECT_FALSE(readRaw(signal).valid);
}

TEST(FlexRaySignalKey, FieldsInTheirBits) {
  EXPECT_EQ(FlexRaySignal::flexRayKey(0, 0, false, 0, 0), 0x2000000000000000u);
  // qlxId 0xFF in bits 26-33, cycle 63 in 20-25, slot 2047 in 9-19, static in 8, channel in 0-7.
  EXPECT_EQ(FlexRaySignal::flexRayKey(0xFF, 0xA5, true, 2047, 63), 0x2000000000000000u | (0xFFull << 26) |
                                                                       (63ull << 20) | (2047ull << 9) | 0x100u | 0xA5u);
}

// ---------------------------------------------------------------------------------------------
// Bit layouts inside the payload (bit 8k the least significant bit of byte k).

struct LayoutCase {
  const char* name;
  uint16_t startBit;
  uint8_t bits;
  bool bigEndian;
  int32_t type;
  uint8_t startByte;
  uint8_t numBytes;
  uint64_t raw;
};

const LayoutCase kLayoutCases[] = {
    // Bytes 0 and 1, byte 0 most significant.
    {"motorola two bytes", 7, 16, true, SVT_UNSIGNED, 0, 2, 0x1234},
    // Bits 4-11: the high half of byte 0 and the low half of byte 1.
    {"intel across a byte boundary", 4, 8, false, SVT_UNSIGNED, 0, 2, 0x41},
    {"intel twelve bits", 20, 12, false, SVT_UNSIGNED, 2, 2, 0x785},
    // Byte 4 and the high half of byte 5.
    {"motorola twelve bits", 39, 12, true, SVT_UNSIGNED, 4, 2, 0x9AB},
    {"signed intel", 40, 16, false, SVT_SIGNED, 5, 2, 0xFFFFFFFFFFFFDEBC},
    {"whole payload", 0, 64, false, SVT_UNSIGNED, 0, 8, 0xF0DEBC9A78563412},
};

class FlexRaySignalLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FlexRaySignalLayout, ReadsTheBytesOfItsPosition) {
  const LayoutCase& c = GetParam();
  signalRegistry_t registry;
  FlexRaySignal signal(flexRayDef("FLEXRAY.signal5", {position(c.startBit)}, c.bits, c.bigEndian, c.type), false,
                       &registry);
  const flexRayPosition_t& p = signal.getFlexRayDefinition().positions.at(0);
  EXPECT_EQ(p.startByte, c.startByte);
  EXPECT_EQ(p.numBytes, c.numBytes);
  EXPECT_EQ(decode(frameIn(0, kPayload), registry), std::vector<uint64_t>{signal.getId()});
  EXPECT_EQ(readRaw(signal).raw, c.raw);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FlexRaySignalLayout, ::testing::ValuesIn(kLayoutCases),
                         linfrtest::caseName<LayoutCase>);

// ---------------------------------------------------------------------------------------------
// Further positions: children that share the id and the value record.

// With the value record private or in shared memory.
class FlexRaySignalPositions : public ::testing::TestWithParam<bool> {};

TEST_P(FlexRaySignalPositions, EachPositionDecodesItsOwnCycles) {
  signalRegistry_t registry;
  // Even cycles carry the value in byte 0, odd cycles in byte 1.
  FlexRaySignal signal(flexRayDef("FLEXRAY.signal6", {position(0, 0, 2), position(8, 1, 2)}), GetParam(), &registry);
  EXPECT_EQ(signal.getSharedName().empty(), !GetParam());
  ASSERT_EQ(signal.getChildCount(), 1u);
  EXPECT_EQ(signal.getChild(0)->getId(), signal.getId());
  EXPECT_EQ(registry.flexRaySignals.at(signal.getId()), std::vector<BaseSignal*>{&signal});

  EXPECT_EQ(decode(frameIn(4, kPayload, 10), registry), std::vector<uint64_t>{signal.getId()});
  EXPECT_EQ(readRaw(signal).raw, 0x12u);
  EXPECT_EQ(decode(frameIn(5, kPayload, 11), registry), std::vector<uint64_t>{signal.getId()});
  const RawValue value = readRaw(signal);
  EXPECT_EQ(value.raw, 0x34u);
  EXPECT_EQ(value.timestamp, 11u);
}

INSTANTIATE_TEST_SUITE_P(Records, FlexRaySignalPositions, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Shared" : "Private"; });

TEST(FlexRaySignalPositions, FurtherPositionIsLookedForInTheFirstSlot) {
  signalRegistry_t registry;
  FlexRaySignal signal(flexRayDef("FLEXRAY.signal7", {position(0, 0, 2, 100), position(16, 1, 2, 200)}), false,
                       &registry);
  FrameFields inOwnSlot = frameIn(1, kPayload);
  inOwnSlot.frameIdWord = 200;
  EXPECT_TRUE(decode(inOwnSlot, registry).empty());
  EXPECT_EQ(decode(frameIn(1, kPayload), registry), std::vector<uint64_t>{signal.getId()});
  EXPECT_EQ(readRaw(signal).raw, 0x56u);
}

TEST(FlexRaySignalPositions, OverlappingCyclesReportTheIdTwice) {
  signalRegistry_t registry;
  FlexRaySignal signal(flexRayDef("FLEXRAY.signal8", {position(0), position(8)}), false, &registry);
  EXPECT_EQ(decode(frameIn(0, kPayload), registry), (std::vector<uint64_t>{signal.getId(), signal.getId()}));
  // The child comes later in the list: its value is the one kept.
  EXPECT_EQ(readRaw(signal).raw, 0x34u);
}

// ---------------------------------------------------------------------------------------------
// PDUs: a 24-bit identifier and a length byte, then the PDU's data; the start bit counts in it.

struct PduCase {
  const char* name;
  Bytes payload;
  uint32_t pduId;
  uint16_t startBit;
  bool clearUpdateBit;  // an update bit that reads 0, which a PDU position ignores
  bool found;
  uint64_t raw;
};

const PduCase kPduCases[] = {
    // PDU 0x10 of 4 bytes, then PDU 0x20 whose data begins at payload byte 12.
    {"second pdu", {0x00, 0x00, 0x10, 0x04, 0x11, 0x22, 0x33, 0x44, 0x00, 0x00, 0x20, 0x04, 0x55, 0x66, 0x77, 0x88},
     0x20, 8, false, true, 0x66},
    {"pdu fills the payload", {0x00, 0x00, 0x30, 0x04, 0xAA, 0xBB, 0xCC, 0xDD}, 0x30, 24, false, true, 0xDD},
    {"full 24-bit identifier", {0xAB, 0xCD, 0xEF, 0x02, 0x5A, 0xA5}, 0xABCDEF, 8, false, true, 0xA5},
    {"update bit ignored", {0x00, 0x00, 0x30, 0x04, 0xAA, 0xBB, 0xCC, 0xDD}, 0x30, 0, true, true, 0xAA},
    // A length of 0 ends the walk: the PDU behind it is not reached.
    {"length zero ends the walk", {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x20, 0x02, 0x99, 0x98}, 0x20, 0, false, false,
     0},
    {"data past the payload", {0x00, 0x00, 0x20, 0x08, 0x11, 0x22, 0x33, 0x44}, 0x20, 0, false, false, 0},
    // After PDU 0x10 two bytes remain, too few for a header.
    {"header at the payload end", {0x00, 0x00, 0x10, 0x02, 0x11, 0x22, 0x00, 0x00}, 0x000000, 0, false, false, 0},
    {"no such pdu", {0x00, 0x00, 0x10, 0x02, 0x11, 0x22}, 0x11, 0, false, false, 0},
};

class FlexRaySignalPdu : public ::testing::TestWithParam<PduCase> {};

TEST_P(FlexRaySignalPdu, FindsTheSignalInItsPdu) {
  const PduCase& c = GetParam();
  signalRegistry_t registry;
  flexRayPosition_t p = position(c.startBit);
  p.hasPduId = true;
  p.pduId = c.pduId;
  p.hasUpdateBit = c.clearUpdateBit;
  p.updateBit = 1;  // payload byte 0, bit 1: 0 in every payload here
  FlexRaySignal signal(flexRayDef("FLEXRAY.signal9", {p}), false, &registry);
  const std::vector<uint64_t> ids = decode(frameIn(0, c.payload), registry);
  const RawValue value = readRaw(signal);
  EXPECT_EQ(value.valid, c.found);
  if (c.found) {
    EXPECT_EQ(ids, std::vector<uint64_t>{signal.getId()});
    EXPECT_EQ(value.raw, c.raw);
  } else {
    EXPECT_TRUE(ids.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Pdus, FlexRaySignalPdu, ::testing::ValuesIn(kPduCases), linfrtest::caseName<PduCase>);

TEST(FlexRaySignalUpdateBit, ClearBitLeavesTheValue) {
  signalRegistry_t registry;
  flexRayPosition_t p = position(16);
  p.hasUpdateBit = true;
  p.updateBit = 13;  // payload byte 1, bit 5
  FlexRaySignal signal(flexRayDef("FLEXRAY.signal10", {p}), false, &registry);

  EXPECT_EQ(decode(frameIn(0, {0x00, 0x20, 0x77, 0x00}, 1), registry), std::vector<uint64_t>{signal.getId()});
  EXPECT_TRUE(decode(frameIn(0, {0xFF, 0xDF, 0x88, 0x00}, 2), registry).empty());
  const RawValue value = readRaw(signal);
  EXPECT_TRUE(value.valid);
  EXPECT_EQ(value.raw, 0x77u);
  EXPECT_EQ(value.timestamp, 1u);
}

// ---------------------------------------------------------------------------------------------
// Frames whose payload ends before a signal's bytes (or its update bit): nothing is read past
// the payload, and a value taken from an earlier frame is marked invalid.

struct ShortPayloadCase {
  const char* name;
  flexRayPosition_t position;
  uint8_t bits;
  Bytes fullPayload;
  uint64_t fullRaw;
  Bytes shortPayload;
};

flexRayPosition_t inPdu(uint16_t startBit, uint32_t pduId) {
  flexRayPosition_t p = position(startBit);
  p.hasPduId = true;
  p.pduId = pduId;
  return p;
}

flexRayPosition_t withUpdateBit(uint16_t startBit, uint16_t updateBit) {
  flexRayPosition_t p = position(startBit);
  p.hasUpdateBit = true;
  p.updateBit = updateBit;
  return p;
}

const ShortPayloadCase kShortPayloadCases[] = {
    // Bytes 6 and 7; the short frame has six bytes.
    {"signal beyond the payload", position(48), 16, kPayload, 0xF0DE, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}},
    // PDU data bytes 1 and 2 are payload bytes 5 and 6; the short frame's payload ends at byte 5.
    {"signal beyond the payload in a pdu", inPdu(8, 0x20), 16, {0x00, 0x00, 0x20, 0x04, 0x11, 0x22, 0x33, 0x44},
     0x3322, {0x00, 0x00, 0x20, 0x02, 0x11, 0x22}},
    // The update bit is payload byte 8, bit 6.
    {"update bit beyond the payload", withUpdateBit(0, 70), 8, {0x12, 0, 0, 0, 0, 0, 0, 0, 0x40, 0}, 0x12, kPayload},
    {"empty payload", position(0), 8, kPayload, 0x12, {}},
};

class FlexRaySignalShortPayload : public ::testing::TestWithParam<ShortPayloadCase> {};

TEST_P(FlexRaySignalShortPayload, MarksTheValueInvalid) {
  const ShortPayloadCase& c = GetParam();
  signalRegistry_t registry;
  FlexRaySignal signal(flexRayDef("FLEXRAY.signal11", {c.position}, c.bits), false, &registry);
  ASSERT_EQ(decode(frameIn(0, c.fullPayload, 100), registry), std::vector<uint64_t>{signal.getId()});
  ASSERT_EQ(readRaw(signal).raw, c.fullRaw);

  EXPECT_TRUE(decode(frameIn(0, c.shortPayload, 200), registry).empty());
  const RawValue value = readRaw(signal);
  EXPECT_FALSE(value.valid);
  EXPECT_EQ(value.timestamp, 200u);
}

INSTANTIATE_TEST_SUITE_P(Lengths, FlexRaySignalShortPayload, ::testing::ValuesIn(kShortPayloadCases),
                         linfrtest::caseName<ShortPayloadCase>);

// Positions of one signal share its value: one that a frame is too short for does not undo
// what another position took from the same frame, whichever comes first.

struct SharedShortCase {
  const char* name;
  std::vector<flexRayPosition_t> positions;
  bool valid;
  uint64_t raw;
};

const SharedShortCase kSharedShortCases[] = {
    {"first position fits", {position(0), position(48)}, true, 0x12},
    {"second position fits", {position(48), position(8)}, true, 0x34},
    {"no position fits", {position(48), position(56)}, false, 0},
};

class FlexRaySignalSharedShort : public ::testing::TestWithParam<SharedShortCase> {};

TEST_P(FlexRaySignalSharedShort, AnyPositionKeepsTheValue) {
  const SharedShortCase& c = GetParam();
  signalRegistry_t registry;
  FlexRaySignal signal(flexRayDef("FLEXRAY.signal20", c.positions), false, &registry);
  ASSERT_EQ(decode(frameIn(0, kPayload, 100), registry).size(), 2u);

  const std::vector<uint64_t> ids = decode(frameIn(0, {0x12, 0x34, 0x56, 0x78}, 200), registry);
  EXPECT_EQ(ids.size(), c.valid ? 1u : 0u);
  const RawValue value = readRaw(signal);
  EXPECT_EQ(value.valid, c.valid);
  EXPECT_EQ(value.timestamp, 200u);
  if (c.valid) {
    EXPECT_EQ(value.raw, c.raw);
  }
}

INSTANTIATE_TEST_SUITE_P(Positions, FlexRaySignalSharedShort, ::testing::ValuesIn(kSharedShortCases),
                         linfrtest::caseName<SharedShortCase>);

// ---------------------------------------------------------------------------------------------
// Definitions that cannot be decoded: refused, in no map, never written.

struct RefusedCase {
  const char* name;
  std::vector<flexRayPosition_t> positions;
  uint8_t bits;
  FrameFields frame;  // a frame the definition would otherwise reach
};

FrameFields frameOfSlot(uint16_t slot, uint8_t cycle) {
  FrameFields f = frameIn(cycle, kPayload);
  f.frameIdWord = slot;
  return f;
}

const RefusedCase kRefusedCases[] = {
    {"65 bits", {position(0)}, 65, frameOfSlot(100, 0)},
    // 64 bits from bit 4 touch nine bytes.
    {"nine bytes", {position(4)}, 64, frameOfSlot(100, 0)},
    {"second position nine bytes", {position(0), position(12)}, 64, frameOfSlot(100, 0)},
    {"no positions", {}, 8, frameOfSlot(100, 0)},
    // Slot 2048 would land on slot 0 one cycle on.
    {"slot above 2047", {position(0, 0, 1, 2048)}, 8, frameOfSlot(0, 1)},
};

class FlexRaySignalRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(FlexRaySignalRefused, StaysOutOfEveryMap) {
  const RefusedCase& c = GetParam();
  signalRegistry_t registry;
  FlexRaySignal signal(flexRayDef("FLEXRAY.signal12", c.positions, c.bits), false, &registry);
  EXPECT_EQ(signal.getId(), kRefusedSignalId);
  EXPECT_TRUE(registry.flexRaySignals.empty());
  EXPECT_TRUE(registry.byId.empty());
  EXPECT_EQ(signal.getChildCount(), 0u);
  EXPECT_TRUE(decode(c.frame, registry).empty());
  EXPECT_FALSE(readRaw(signal).valid);
}

INSTANTIATE_TEST_SUITE_P(Definitions, FlexRaySignalRefused, ::testing::ValuesIn(kRefusedCases),
                         linfrtest::caseName<RefusedCase>);

// ---------------------------------------------------------------------------------------------
// Ids, registry maps and the container over a signal's life.

TEST(FlexRaySignalLife, TakesTheNextFlexRayId) {
  signalRegistry_t registry;
  const uint64_t counter = signalIdCounter.load();
  FlexRaySignal signal(flexRayDef("FLEXRAY.signal13", {position(0), position(8, 1)}), false, &registry);
  EXPECT_EQ(signal.getId(), kFlexRaySignalIdBase + counter);
  // Children take no id of their own.
  EXPECT_EQ(signalIdCounter.load(), counter + 1);
  EXPECT_EQ(registry.byId.at(signal.getId()), &signal);
  EXPECT_EQ(registry.byName.size(), 1u);
}

TEST(FlexRaySignalLife, DestroyingLeavesTheContainerToTheOthers) {
  signalRegistry_t registry;
  const uint64_t cycle0 = FlexRaySignal::flexRayKey(0, 0x02, true, 100, 0);
  const uint64_t cycle1 = FlexRaySignal::flexRayKey(0, 0x02, true, 100, 1);
  auto withChild =
      std::make_unique<FlexRaySignal>(flexRayDef("FLEXRAY.signal14", {position(0, 0, 2), position(8, 1, 2)}), false,
                                      &registry);
  auto other = std::make_unique<FlexRaySignal>(flexRayDef("FLEXRAY.signal15", {position(16, 0, 2)}), false, &registry);
  ASSERT_EQ(FlexRaySignal::containerEntry(cycle0)->size(), 2u);
  ASSERT_EQ(FlexRaySignal::containerEntry(cycle1)->size(), 1u);

  withChild.reset();
  EXPECT_EQ(*FlexRaySignal::containerEntry(cycle0), std::vector<FlexRaySignal*>{other.get()});
  EXPECT_EQ(FlexRaySignal::containerEntry(cycle1), nullptr);
  EXPECT_EQ(registry.flexRaySignals.size(), 1u);
  EXPECT_EQ(decode(frameIn(0, kPayload), registry), std::vector<uint64_t>{other->getId()});

  other.reset();
  EXPECT_EQ(FlexRaySignal::containerEntry(cycle0), nullptr);
  EXPECT_TRUE(registry.flexRaySignals.empty());
  EXPECT_TRUE(registry.byId.empty());
  EXPECT_TRUE(registry.byName.empty());
}

TEST(FlexRaySignalLife, IdAlreadyTakenRefusesTheSignal) {
  signalRegistry_t registry;
  // Even cycles; the refused signal would add odd ones through its child.
  FlexRaySignal holder(flexRayDef("FLEXRAY.signal16", {position(0, 0, 2)}), false, &registry);
  const uint64_t nextId = kFlexRaySignalIdBase + signalIdCounter.load();
  registry.byId[nextId] = &holder;
  CapturedConsole console;
  std::ostringstream expected;
  expected << "[ERROR] FlexRaySignal() gpId 0x" << std::hex << nextId << " already exists";
  {
    FlexRaySignal refused(flexRayDef("FLEXRAY.signal17", {position(8, 0, 2), position(16, 1, 2)}), false,
                          &registry);
    EXPECT_EQ(refused.getId(), kRefusedSignalId);
    EXPECT_EQ(refused.getChildCount(), 0u);
    EXPECT_EQ(console.lines(), std::vector<std::string>{expected.str()});
    EXPECT_EQ(registry.flexRaySignals.count(nextId), 0u);
    EXPECT_EQ(decode(frameIn(0, kPayload), registry), std::vector<uint64_t>{holder.getId()});
    EXPECT_TRUE(decode(frameIn(1, kPayload), registry).empty());
    EXPECT_FALSE(readRaw(refused).valid);
  }
  registry.byId.erase(nextId);
  EXPECT_EQ(console.lines().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Raw records checked without decoding: the fields are taken to their widths, as the frame
// decoder takes them.

struct InUseCase {
  const char* name;
  size_t length;  // bytes handed over; 0 for the whole record
  uint8_t kind;
  uint16_t frameIdWord;
  uint8_t cycleByte;
  bool inUse;
};

const InUseCase kInUseCases[] = {
    {"whole record", 0, kStatic, 100, 3, true},
    {"other cycle", 0, kStatic, 100, 4, false},
    {"dynamic frame", 0, kDynamic, 100, 3, false},
    {"invalid frame", 0, 18, 100, 3, false},
    // The cycle byte is record byte 24.
    {"ends at the cycle byte", 25, kStatic, 100, 3, true},
    {"ends before the cycle byte", 24, kStatic, 100, 3, false},
    // Bits above the 11-bit identifier and the 6-bit cycle are not part of those fields.
    {"identifier word high bits", 0, kStatic, 0xF800 | 100, 3, true},
    {"cycle byte high bits", 0, kStatic, 100, 0xC0 | 3, true},
};

class FlexRaySignalInUse : public ::testing::TestWithParam<InUseCase> {};

TEST_P(FlexRaySignalInUse, LooksUpTheFrameKey) {
  const InUseCase& c = GetParam();
  signalRegistry_t registry;
  FlexRaySignal signal(flexRayDef("FLEXRAY.signal18", {position(0, 3, 8)}), false, &registry);
  FrameFields f = frameIn(c.cycleByte, kPayload);
  f.kind = c.kind;
  f.frameIdWord = c.frameIdWord;
  const Bytes record = flexRayRecord(f);
  const size_t length = c.length == 0 ? record.size() : c.length;
  // Exactly the bytes handed over, in their own block, so a read beyond them is seen.
  const std::vector<uint8_t> bytes(record.begin(), record.begin() + static_cast<long>(length));
  EXPECT_EQ(FlexRaySignal::signalsInUse(bytes.data(), bytes.data() + bytes.size(), 0, &registry), c.inUse);
  // The decoder of the same record agrees.
  if (c.length == 0 && c.kind != 18) {
    EXPECT_EQ(decode(f, registry).empty(), !c.inUse);
  }
}

INSTANTIATE_TEST_SUITE_P(Records, FlexRaySignalInUse, ::testing::ValuesIn(kInUseCases),
                         linfrtest::caseName<InUseCase>);

TEST(FlexRaySignalInUse, RegistryWithoutFlexRaySignalsSaysNo) {
  signalRegistry_t owner;
  signalRegistry_t empty;
  FlexRaySignal signal(flexRayDef("FLEXRAY.signal19", {position(0)}), false, &owner);
  const Bytes record = flexRayRecord(frameIn(0, kPayload));
  EXPECT_TRUE(FlexRaySignal::signalsInUse(record.data(), record.data() + record.size(), 0, &owner));
  EXPECT_FALSE(FlexRaySignal::signalsInUse(record.data(), record.data() + record.size(), 0, &empty));
}

}  // namespace
}  // namespace FlexRaySignalTest
