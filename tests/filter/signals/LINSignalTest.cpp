#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "filter/signals/LINSignal.h"
#include "filter/signals/BaseSignalTestSupport.h"
#include "filter/signals/LINFlexRaySignalTestSupport.h"
#include "messages/MessageTestSupport.h"
#include "messages/core/MessageIds.h"
#include "messages/lin/LINTraceMessage.h"

namespace LINSignalTest {
namespace {

using signaltest::CapturedConsole;
using linfrtest::RawValue;
using linfrtest::readRaw;
using msgtest::Bytes;

// A LIN record (length word first) as the logger writes it: channel, status, five timing
// words, identifier byte, count, the frame's bytes (data, then checksum).
Bytes linRecord(uint8_t channel, uint8_t linId, const Bytes& frameBytes, uint64_t timeStamp, uint8_t status = 0) {
  Bytes payload;
  msgtest::append8(payload, channel);
  msgtest::append8(payload, status);
  for (uint16_t time : {52, 2600, 700, 60, 1300}) msgtest::append16(payload, time);
  msgtest::append8(payload, linId);
  msgtest::append8(payload, static_cast<uint8_t>(frameBytes.size()));
  payload.insert(payload.end(), frameBytes.begin(), frameBytes.end());
  return msgtest::buildRecord(MSGID_LIN, timeStamp, payload);
}

std::unique_ptr<LINTraceMessage> linMessage(uint8_t channel, uint8_t linId, const Bytes& frameBytes,
                                            uint64_t timeStamp) {
  const Bytes record = linRecord(channel, linId, frameBytes, timeStamp);
  std::unique_ptr<MessageBase> message = LINTraceMessage::create(record.data(), record.size());
  return std::unique_ptr<LINTraceMessage>(static_cast<LINTraceMessage*>(message.release()));
}

linSignalDef_t linDef(const std::string& instance, uint8_t channel, uint32_t msgId, uint16_t startbit, uint8_t bits,
                      bool bigEndian = false, int32_t type = SVT_UNSIGNED) {
  linSignalDef_t def;
  def.instance = instance;
  def.signal = instance;
  def.busType = 5;
  def.channel = channel;
  def.msgId = msgId;
  def.startbit = startbit;
  def.bits = bits;
  def.endian = bigEndian;
  def.type = type;
  def.scale = 1;
  return def;
}

// Eight data bytes and the checksum.
const Bytes kFullFrame = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x55};

// ---------------------------------------------------------------------------------------------
// Which frames reach a signal: cluster member, channel and the 6-bit frame identifier.

struct MatchCase {
  const char* name;
  uint8_t signalChannel;
  uint32_t signalMsgId;
  uint8_t signalQlx;
  uint8_t messageChannel;
  uint8_t messageLinId;
  uint8_t callerQlx;
  bool decoded;
};

const MatchCase kMatchCases[] = {
    {"same frame", 2, 0x05, 0, 2, 0x05, 0, true},
    // The two parity bits of a protected identifier take no part.
    {"protected identifier", 2, 0x05, 0, 2, 0xC5, 0, true},
    {"msgId above six bits", 2, 0x45, 0, 2, 0x05, 0, true},
    {"other frame identifier", 2, 0x05, 0, 2, 0x06, 0, false},
    // The channel byte is compared as recorded, counted from 0.
    {"other channel", 2, 0x05, 0, 3, 0x05, 0, false},
    {"same cluster member", 2, 0x05, 7, 2, 0x05, 7, true},
    {"other cluster member", 2, 0x05, 7, 2, 0x05, 0, false},
};

class LINSignalMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(LINSignalMatch, DecodesOnlyFramesOfItsKey) {
  const MatchCase& c = GetParam();
  signalRegistry_t registry;
  linSignalDef_t def = linDef("LIN.signal1", c.signalChannel, c.signalMsgId, 0, 8);
  def.qlxId = c.signalQlx;
  LINSignal signal(def, false, &registry);

  std::vector<uint64_t> ids;
  const auto message = linMessage(c.messageChannel, c.messageLinId, kFullFrame, 1000);
  EXPECT_EQ(LINSignal::decodeMessage(*message, ids, c.callerQlx, &registry), c.decoded);
  const RawValue value = readRaw(signal);
  EXPECT_EQ(value.valid, c.decoded);
  if (c.decoded) {
    EXPECT_EQ(ids, std::vector<uint64_t>{signal.getId()});
    EXPECT_EQ(value.raw, 0x12u);
    EXPECT_EQ(value.timestamp, 1000u);
  } else {
    EXPECT_TRUE(ids.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, LINSignalMatch, ::testing::ValuesIn(kMatchCases),
                         linfrtest::caseName<MatchCase>);

TEST(LINSignalKey, FieldsInTheirBits) {
  EXPECT_EQ(LINSignal::linKey(0, 0, 0), 0x4000000000000000u);
  EXPECT_EQ(LINSignal::linKey(0xAB, 0xCD, 0xFF), 0x4000000000ABCD3Fu);
}

// ---------------------------------------------------------------------------------------------
// Values taken from the frame's data bytes (bit 8k the least significant bit of byte k).

struct ValueCase {
  const char* name;
  uint16_t startbit;
  uint8_t bits;
  bool bigEndian;
  int32_t type;
  uint64_t raw;
};

const ValueCase kValueCases[] = {
    {"first byte", 0, 8, false, SVT_UNSIGNED, 0x12},
    // Bytes 1 and 2 as 0x5634, from bit 4 on, 10 bits.
    {"intel inside bytes", 12, 10, false, SVT_UNSIGNED, 0x163},
    // Byte 0 most significant.
    {"motorola two bytes", 7, 16, true, SVT_UNSIGNED, 0x1234},
    // Byte 4 and the high half of byte 5.
    {"motorola twelve bits", 39, 12, true, SVT_UNSIGNED, 0x9AB},
    {"signed last byte", 56, 8, false, SVT_SIGNED, 0xFFFFFFFFFFFFFFF0},
    // All eight data bytes; the checksum behind them is not part of any signal.
    {"whole frame", 0, 64, false, SVT_UNSIGNED, 0xF0DEBC9A78563412},
};

class LINSignalValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(LINSignalValue, TakesTheBitsOfTheFrame) {
  const ValueCase& c = GetParam();
  signalRegistry_t registry;
  LINSignal signal(linDef("LIN.signal2", 1, 0x21, c.startbit, c.bits, c.bigEndian, c.type), false, &registry);
  std::vector<uint64_t> ids;
  EXPECT_TRUE(LINSignal::decodeMessage(*linMessage(1, 0x21, kFullFrame, 77), ids, 0, &registry));
  const RawValue value = readRaw(signal);
  EXPECT_TRUE(value.valid);
  EXPECT_EQ(value.raw, c.raw);
  EXPECT_EQ(value.timestamp, 77u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LINSignalValue, ::testing::ValuesIn(kValueCases), linfrtest::caseName<ValueCase>);

TEST(LINSignalValue, PhysicalValueUsesScaleAndOffset) {
  signalRegistry_t registry;
  linSignalDef_t def = linDef("LIN.signal3", 1, 0x21, 0, 8);
  def.scale = 0.5;
  def.offset = -10;
  LINSignal signal(def, false, &registry);
  std::vector<uint64_t> ids;
  LINSignal::decodeMessage(*linMessage(1, 0x21, kFullFrame, 5), ids, 0, &registry);
  double physical = 0;
  uint64_t timestamp = 0;
  EXPECT_TRUE(signal.read(physical, timestamp));
  EXPECT_DOUBLE_EQ(physical, 0x12 * 0.5 - 10);
}

// ---------------------------------------------------------------------------------------------
// Frames shorter than a signal: nothing is read past the frame's bytes, and a value taken from
// an earlier frame is marked invalid rather than rebuilt from missing bytes.

struct ShortFrameCase {
  const char* name;
  uint16_t startbit;
  uint8_t bits;
  bool bigEndian;
  size_t shortLength;
};

const ShortFrameCase kShortFrameCases[] = {
    // Bytes 2 and 3; a frame of three bytes ends inside the signal.
    {"intel last byte missing", 16, 16, false, 3},
    // Bytes 0 and 1, byte 0 most significant.
    {"motorola second byte missing", 7, 16, true, 1},
    // Most significant bit in byte 0, least significant in byte 2.
    {"motorola reaching byte two", 0, 16, true, 2},
    {"no data bytes", 0, 8, false, 0},
};

class LINSignalShortFrame : public ::testing::TestWithParam<ShortFrameCase> {};

TEST_P(LINSignalShortFrame, MarksTheValueInvalid) {
  const ShortFrameCase& c = GetParam();
  signalRegistry_t registry;
  LINSignal signal(linDef("LIN.signal4", 3, 0x10, c.startbit, c.bits, c.bigEndian), false, &registry);
  std::vector<uint64_t> ids;
  ASSERT_TRUE(LINSignal::decodeMessage(*linMessage(3, 0x10, kFullFrame, 100), ids, 0, &registry));
  ASSERT_TRUE(readRaw(signal).valid);

  const Bytes shortFrame(kFullFrame.begin(), kFullFrame.begin() + static_cast<long>(c.shortLength));
  EXPECT_FALSE(LINSignal::decodeMessage(*linMessage(3, 0x10, shortFrame, 200), ids, 0, &registry));
  EXPECT_TRUE(ids.empty());
  const RawValue value = readRaw(signal);
  EXPECT_FALSE(value.valid);
  EXPECT_EQ(value.timestamp, 200u);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LINSignalShortFrame, ::testing::ValuesIn(kShortFrameCases),
                         linfrtest::caseName<ShortFrameCase>);

TEST(LINSignalShortFrame, SignalBeyondEightDataBytesIsNeverWritten) {
  // Bits 60 to 67 reach byte 8, where a full frame holds its checksum.
  signalRegistry_t registry;
  LINSignal signal(linDef("LIN.signal5", 3, 0x11, 60, 8), false, &registry);
  std::vector<uint64_t> ids;
  EXPECT_FALSE(LINSignal::decodeMessage(*linMessage(3, 0x11, kFullFrame, 100), ids, 0, &registry));
  EXPECT_FALSE(readRaw(signal).valid);
}

TEST(LINSignalShortFrame, FrameJustLongEnoughIsWritten) {
  signalRegistry_t registry;
  LINSignal signal(linDef("LIN.signal6", 3, 0x12, 16, 16), false, &registry);
  std::vector<uint64_t> ids;
  EXPECT_TRUE(LINSignal::decodeMessage(*linMessage(3, 0x12, {1, 2, 3, 4}, 100), ids, 0, &registry));
  const RawValue value = readRaw(signal);
  EXPECT_TRUE(value.valid);
  EXPECT_EQ(value.raw, 0x0403u);
}

TEST(LINSignalShortFrame, WakeUpLeavesFrameZeroAlone) {
  // A wake-up record has no identifier and no bytes; it must not touch the signals of frame 0.
  signalRegistry_t registry;
  LINSignal signal(linDef("LIN.signal7", 4, 0x00, 0, 8), false, &registry);
  std::vector<uint64_t> ids;
  ASSERT_TRUE(LINSignal::decodeMessage(*linMessage(4, 0x00, kFullFrame, 100), ids, 0, &registry));

  Bytes payload;
  msgtest::append8(payload, 4);
  msgtest::append8(payload, 0x01);  // wake-up
  msgtest::append16(payload, 52);
  msgtest::append16(payload, 250);
  const Bytes record = msgtest::buildRecord(MSGID_LIN, 300, payload);
  const std::unique_ptr<MessageBase> wakeUp = LINTraceMessage::create(record.data(), record.size());
  EXPECT_FALSE(LINSignal::decodeMessage(static_cast<const LINTraceMessage&>(*wakeUp), ids, 0, &registry));
  const RawValue value = readRaw(signal);
  EXPECT_TRUE(value.valid);
  EXPECT_EQ(value.timestamp, 100u);
}

// ---------------------------------------------------------------------------------------------
// Several signals, several registries.

TEST(LINSignalFrame, DecodesEverySignalOfTheFrameInConstructionOrder) {
  signalRegistry_t registry;
  LINSignal first(linDef("LIN.signal8", 5, 0x22, 0, 8), false, &registry);
  LINSignal second(linDef("LIN.signal9", 5, 0x22, 8, 8), false, &registry);
  // A multiplexed definition has no multiplexer on LIN: every frame writes it.
  linSignalDef_t muxed = linDef("LIN.signal10", 5, 0x22, 16, 8);
  muxed.multiplexed = true;
  muxed.mux = 3;
  LINSignal third(muxed, false, &registry);

  std::vector<uint64_t> ids;
  EXPECT_TRUE(LINSignal::decodeMessage(*linMessage(5, 0x22, kFullFrame, 9), ids, 0, &registry));
  EXPECT_EQ(ids, (std::vector<uint64_t>{first.getId(), second.getId(), third.getId()}));
  EXPECT_EQ(readRaw(first).raw, 0x12u);
  EXPECT_EQ(readRaw(second).raw, 0x34u);
  EXPECT_EQ(readRaw(third).raw, 0x56u);
}

TEST(LINSignalFrame, RegistryDecidesOnlyWhetherToDecode) {
  signalRegistry_t owner;
  signalRegistry_t empty;
  signalRegistry_t other;
  LINSignal signal(linDef("LIN.signal11", 6, 0x23, 0, 8), false, &owner);
  LINSignal elsewhere(linDef("LIN.signal12", 6, 0x3F, 0, 8), false, &other);
  std::vector<uint64_t> ids;

  // A registry without LIN signals stops the decoding, even though the frame has a signal.
  EXPECT_FALSE(LINSignal::decodeMessage(*linMessage(6, 0x23, kFullFrame, 1), ids, 0, &empty));
  EXPECT_FALSE(readRaw(signal).valid);
  // Any registry with LIN signals decodes the signals of every registry.
  EXPECT_TRUE(LINSignal::decodeMessage(*linMessage(6, 0x23, kFullFrame, 2), ids, 0, &other));
  EXPECT_EQ(ids, std::vector<uint64_t>{signal.getId()});
  EXPECT_TRUE(readRaw(signal).valid);
}

// ---------------------------------------------------------------------------------------------
// Ids, registry maps and the container over a signal's life.

TEST(LINSignalLife, TakesTheNextLinIdAndItsRegistryEntries) {
  signalRegistry_t registry;
  const uint64_t counter = signalIdCounter.load();
  LINSignal signal(linDef("LIN.signal13", 7, 0x01, 0, 8), false, &registry);
  EXPECT_EQ(signal.getId(), kLinSignalIdBase + counter);
  EXPECT_EQ(signalIdCounter.load(), counter + 1);
  EXPECT_EQ(registry.byId.at(signal.getId()), &signal);
  EXPECT_EQ(registry.linSignals.at(signal.getId()), std::vector<BaseSignal*>{&signal});
  EXPECT_EQ(BaseSignal::findSignal("LIN.signal13", &registry), &signal);
}

TEST(LINSignalLife, DestroyingLeavesTheOtherSignalsOfTheKey) {
  signalRegistry_t registry;
  const uint64_t key = LINSignal::linKey(0, 8, 0x02);
  auto first = std::make_unique<LINSignal>(linDef("LIN.signal14", 8, 0x02, 0, 8), false, &registry);
  auto second = std::make_unique<LINSignal>(linDef("LIN.signal15", 8, 0x02, 8, 8), false, &registry);
  const uint64_t firstId = first->getId();

  first.reset();
  ASSERT_NE(LINSignal::containerEntry(key), nullptr);
  EXPECT_EQ(*LINSignal::containerEntry(key), std::vector<LINSignal*>{second.get()});
  EXPECT_EQ(registry.linSignals.count(firstId), 0u);
  EXPECT_EQ(registry.byId.count(firstId), 0u);
  std::vector<uint64_t> ids;
  EXPECT_TRUE(LINSignal::decodeMessage(*linMessage(8, 0x02, kFullFrame, 1), ids, 0, &registry));
  EXPECT_EQ(ids, std::vector<uint64_t>{second->getId()});

  second.reset();
  EXPECT_EQ(LINSignal::containerEntry(key), nullptr);
  EXPECT_TRUE(registry.linSignals.empty());
  EXPECT_TRUE(registry.byName.empty());
}

TEST(LINSignalLife, IdAlreadyTakenRefusesTheSignal) {
  signalRegistry_t registry;
  LINSignal holder(linDef("LIN.signal16", 9, 0x03, 0, 8), false, &registry);
  // Something else already stands under the id the next signal will take.
  const uint64_t nextId = kLinSignalIdBase + signalIdCounter.load();
  registry.byId[nextId] = &holder;
  CapturedConsole console;
  std::ostringstream expected;
  expected << "[ERROR] LINSignal() gpId 0x" << std::hex << nextId << " already exists";
  {
    LINSignal refused(linDef("LIN.signal17", 9, 0x03, 8, 8), false, &registry);
    EXPECT_EQ(refused.getId(), kRefusedSignalId);
    EXPECT_EQ(console.lines(), std::vector<std::string>{expected.str()});
    EXPECT_EQ(registry.linSignals.count(nextId), 0u);
    EXPECT_EQ(*LINSignal::containerEntry(LINSignal::linKey(0, 9, 0x03)), std::vector<LINSignal*>{&holder});
    std::vector<uint64_t> ids;
    LINSignal::decodeMessage(*linMessage(9, 0x03, kFullFrame, 1), ids, 0, &registry);
    EXPECT_EQ(ids, std::vector<uint64_t>{holder.getId()});
    EXPECT_FALSE(readRaw(refused).valid);
  }
  registry.byId.erase(nextId);
  EXPECT_EQ(console.lines().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Raw records checked without decoding.

struct InUseCase {
  const char* name;
  size_t length;  // bytes of the record handed over; 0 for the whole record
  uint8_t linId;
  uint8_t status;
  bool inUse;
};

const InUseCase kInUseCases[] = {
    {"whole record", 0, 0x2A, 0, true},
    {"protected identifier", 0, 0xEA, 0, true},
    {"other frame", 0, 0x2B, 0, false},
    // The identifier byte is record byte 26.
    {"ends at identifier", 27, 0x2A, 0, true},
    {"ends before identifier", 26, 0x2A, 0, false},
    // Reception errors in the status do not stop a frame from being decoded.
    {"reception error", 0, 0x2A, 0x08, true},
    // Status bit 0: a wake-up, whatever bytes follow; decodeMessage gives it to no signal.
    {"wake-up", 0, 0x2A, 0x01, false},
};

class LINSignalInUse : public ::testing::TestWithParam<InUseCase> {};

TEST_P(LINSignalInUse, LooksUpChannelAndIdentifierByte) {
  const InUseCase& c = GetParam();
  signalRegistry_t registry;
  LINSignal signal(linDef("LIN.signal18", 10, 0x2A, 0, 8), false, &registry);
  const Bytes record = linRecord(10, c.linId, kFullFrame, 1, c.status);
  const size_t length = c.length == 0 ? record.size() : c.length;
  // Exactly the bytes handed over, in their own block, so a read beyond them is seen.
  const std::vector<uint8_t> bytes(record.begin(), record.begin() + static_cast<long>(length));
  EXPECT_EQ(LINSignal::signalsInUse(bytes.data(), bytes.data() + bytes.size(), 0, &registry), c.inUse);
  // The decoder of the same record agrees.
  if (c.length == 0) {
    const std::unique_ptr<MessageBase> message = LINTraceMessage::create(record.data(), record.size());
    std::vector<uint64_t> ids;
    EXPECT_EQ(LINSignal::decodeMessage(static_cast<const LINTraceMessage&>(*message), ids, 0, &registry), c.inUse);
  }
}

INSTANTIATE_TEST_SUITE_P(Records, LINSignalInUse, ::testing::ValuesIn(kInUseCases), linfrtest::caseName<InUseCase>);

TEST(LINSignalInUse, RegistryWithoutLinSignalsSaysNo) {
  signalRegistry_t owner;
  signalRegistry_t empty;
  LINSignal signal(linDef("LIN.signal19", 11, 0x2A, 0, 8), false, &owner);
  const Bytes record = linRecord(11, 0x2A, kFullFrame, 1);
  EXPECT_FALSE(LINSignal::signalsInUse(record.data(), record.data() + record.size(), 0, &empty));
}

}  // namespace
}  // namespace LINSignalTest
