/*
 * Checks how a CAN frame finds its signals and what decoding writes into them. The tests build
 * definitions, construct CANSignal objects on a registry of their own, pass frames through
 * CANSignal::decodeMessage and compare the reported ids with the raw value, validity and time
 * stamp that read() returns. Matching rests on a 64-bit key of logger number, multiplexer term,
 * channel, format flags and identifier. The container behind canContainer() is not tied to one
 * registry, so signals must be gone when a test ends, and a registry must outlive the signals made
 * on it.
 */
#include <array>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "filter/signals/BaseSignalTestSupport.h"
#include "filter/signals/CANSignal.h"
#include "messages/can/CANExtTraceMessage.h"

namespace CANSignalTest {
namespace {

using signaltest::CapturedConsole;

// Logger, channel, format flags, multiplexer and PDU fields keep the defaults of canSignalDef_t.
// Tests that leave them alone rely on these matching a standard frame on channel 0 of logger 0.
canSignalDef_t canDefinition(const std::string& instance, uint32_t msgId, uint16_t startbit, uint8_t bits,
                             bool bigEndian = false) {
  canSignalDef_t def;
  // Assigns only the base part of the definition: signalDefinition returns a plain signalDef_t, so
  // the CAN fields of def are left as they were constructed.
  static_cast<signalDef_t&>(def) = signaltest::signalDefinition(instance, startbit, bits, bigEndian);
  def.busType = 1;
  def.msgId = msgId;
  return def;
}

// The length handed on is the number of payload bytes, not a CAN FD length code, so a test can cut
// a frame at any byte. An empty vector gives a frame of length 0.
CANExtTraceMessage frame(uint64_t timestamp, uint8_t channel, int32_t format, uint32_t id,
                         const std::vector<uint8_t>& data) {
  return CANExtTraceMessage(timestamp, channel, CAN_FRAME_RX, 0, format, static_cast<uint8_t>(data.size()), id,
                            data.data());
}

// Returns the raw value even when the signal is invalid, so a caller that cares about validity
// must pass a pointer for it. The variable has to be a uint64_t, because read() also has a form
// for the physical value as a double.
uint64_t rawOf(BaseSignal& signal, bool* valid = nullptr) {
  uint64_t raw = 0;
  uint64_t timestamp = 0;
  const bool isValid = signal.read(raw, timestamp);
  if (valid != nullptr) *valid = isValid;
  return raw;
}

TEST(CANSignalKey, FieldsOfTheKey) {
  struct Case {
    const char* name;
    uint8_t qlxId;
    uint8_t channel;
    bool extended;
    bool canFD;
    bool multiplexed;
    uint16_t mux;
    uint32_t msgId;
    uint64_t key;
  };
  // The expected keys are written out as literals, so a changed layout fails here. "multiplexed 3"
  // on channel 3 is bit 63, (3 + 1) << 40, 3 << 32 and 0x100, together 0x8000040300000100. The mux
  // is stored plus one, which keeps multiplexer value 0 apart from a signal that is not
  // multiplexed. "logger 127" fills the logger, multiplexer and channel fields to their top
  // without a carry between them.
  const Case cases[] = {
      {"standard", 0, 1, false, false, false, 0, 0x123, 0x8000000100000123ull},
      {"extended", 0, 1, true, false, false, 0, 0x1ABCDEF0, 0x800000019ABCDEF0ull},
      {"FD standard", 0, 0, false, true, false, 0, 0x7FF, 0x80000000400007FFull},
      {"FD extended, logger 5", 5, 2, true, true, false, 0, 0x10, 0x85000002C0000010ull},
      {"multiplexed 0", 0, 0, false, false, true, 0, 0x100, 0x8000010000000100ull},
      {"multiplexed 3", 0, 3, false, false, true, 3, 0x100, 0x8000040300000100ull},
      {"mux ignored unless multiplexed", 0, 0, false, false, false, 3, 0x100, 0x8000000000000100ull},
      {"logger 127", 127, 255, false, false, true, 65534, 0x7FF, 0xFFFFFFFF000007FFull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Start bit and width take no part in the key, so fixed values do for every case.
    canSignalDef_t def = canDefinition("k", c.msgId, 0, 8);
    def.qlxId = c.qlxId;
    def.channel = c.channel;
    def.extended = c.extended;
    def.canFD = c.canFD;
    def.multiplexed = c.multiplexed;
    def.mux = c.mux;
    EXPECT_EQ(CANSignal::canKey(def), c.key);
  }
  // A message's key is the same key without the multiplexer term.
  const int32_t formats[] = {CAN_FORMAT_STANDARD, CAN_FORMAT_EXTENDED, CAN_FORMAT_FD_STD, CAN_FORMAT_FD_EXT};
  // Same order as formats: bit 31 marks an extended identifier, bit 30 an FD frame, and FD
  // extended has both.
  const uint64_t flags[] = {0, 0x80000000, 0x40000000, 0xC0000000};
  // Logger 9 and channel 7 give 0x89000007 in the upper half. For FD extended the lower half is
  // 0xC0000000 + 0x55, so the whole key is 0x89000007C0000055.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(CANSignal::messageKey(frame(0, 7, formats[i], 0x55, {}), 9), 0x8900000700000055ull + flags[i]);
}

// Signals on neighbouring keys; each frame reaches exactly its own key's signals, in order of
// construction, and every write carries the frame's time stamp.
TEST(CANSignalDecode, FramesReachOnlyTheirOwnKey) {
  // Declared before the signals so that it is destroyed after them: a signal takes itself out of
  // its registry when it goes.
  signalRegistry_t registry;
  struct Def {
    const char* instance;
    uint8_t channel;
    bool extended;
    bool canFD;
    uint16_t startbit;
  };
  // All five share identifier 0x200 and differ in format or channel. Only std-a and std-b have the
  // same key, and they read different bytes of the payload.
  const Def defs[] = {
      {"std-a", 0, false, false, 0}, {"std-b", 0, false, false, 8}, {"ext", 0, true, false, 0},
      {"fd", 0, false, true, 0},     {"ch1", 1, false, false, 0},
  };
  std::vector<std::unique_ptr<CANSignal>> signals;
  for (const auto& d : defs) {
    canSignalDef_t def = canDefinition(d.instance, 0x200, d.startbit, 8);
    def.channel = d.channel;
    def.extended = d.extended;
    def.canFD = d.canFD;
    signals.push_back(std::make_unique<CANSignal>(def, false, &registry));
  }
  struct Case {
    const char* name;
    uint8_t channel;
    int32_t format;
    uint32_t id;
    std::vector<size_t> written;  // indexes into signals
  };
  const Case cases[] = {
      {"standard", 0, CAN_FORMAT_STANDARD, 0x200, {0, 1}},
      {"extended, same number", 0, CAN_FORMAT_EXTENDED, 0x200, {2}},
      {"FD, same number", 0, CAN_FORMAT_FD_STD, 0x200, {3}},
      {"other channel", 1, CAN_FORMAT_STANDARD, 0x200, {4}},
      {"other identifier", 0, CAN_FORMAT_STANDARD, 0x201, {}},
      {"FD extended", 0, CAN_FORMAT_FD_EXT, 0x200, {}},
  };
  // Goes up by one with each frame, so a value left over from an earlier frame cannot pass for one
  // written by this frame.
  uint64_t timestamp = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++timestamp;
    // The stale 99 shows that decodeMessage replaces the content of ids instead of appending to
    // it, also when the frame matches no signal.
    std::vector<uint64_t> ids{99};
    const bool any = CANSignal::decodeMessage(frame(timestamp, c.channel, c.format, c.id, {0x11, 0x22, 0, 0, 0, 0, 0, 0}),
                                              ids, 0, &registry);
    std::vector<uint64_t> expected;
    for (size_t i : c.written) expected.push_back(signals[i]->getId());
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(any, !expected.empty());
    for (size_t i : c.written) {
      uint64_t raw = 0;
      uint64_t written = 0;
      EXPECT_TRUE(signals[i]->read(raw, written));
      EXPECT_EQ(written, timestamp);
      // The payload starts 0x11, 0x22: start bit 0 reads the first byte and start bit 8, used by
      // std-b alone, the second.
      EXPECT_EQ(raw, defs[i].startbit == 0 ? 0x11u : 0x22u);
    }
  }
  // The logger number is part of the key as well.
  std::vector<uint64_t> ids;
  EXPECT_FALSE(CANSignal::decodeMessage(frame(1, 0, CAN_FORMAT_STANDARD, 0x200, {1}), ids, 1, &registry));
}

TEST(CANSignalDecode, MultiplexerSelectsItsSignals) {
  signalRegistry_t registry;
  canSignalDef_t muxDef = canDefinition("mux", 0x300, 0, 8);
  muxDef.multiplexer = true;
  CANSignal multiplexer(muxDef, false, &registry);
  // Constructed before the multiplexed signals but expected after them in ids, because a
  // multiplexer's selection follows directly behind the multiplexer itself.
  CANSignal plain(canDefinition("plain", 0x300, 56, 8), false, &registry);
  std::vector<std::unique_ptr<CANSignal>> byMux;
  // Two signals share multiplexer value 3 and must both be written, in order of construction. All
  // three occupy the same bytes 1-2, so only the multiplexer decides whose value they are.
  for (uint16_t mux : {3, 4, 3}) {
    canSignalDef_t def = canDefinition("m" + std::to_string(byMux.size()), 0x300, 8, 16, false);
    def.multiplexed = true;
    def.mux = mux;
    byMux.push_back(std::make_unique<CANSignal>(def, false, &registry));
  }
  std::vector<uint64_t> ids;
  // Byte 0 holds multiplexer value 3. Bytes 1-2 are 0x34, 0x12, read least significant byte first
  // as 0x1234.
  ASSERT_TRUE(CANSignal::decodeMessage(frame(5, 0, CAN_FORMAT_STANDARD, 0x300, {3, 0x34, 0x12, 0, 0, 0, 0, 0x77}), ids,
                                       0, &registry));
  EXPECT_EQ(ids, (std::vector<uint64_t>{multiplexer.getId(), byMux[0]->getId(), byMux[2]->getId(), plain.getId()}));
  EXPECT_EQ(rawOf(*byMux[0]), 0x1234u);
  EXPECT_EQ(rawOf(*byMux[2]), 0x1234u);
  bool valid = true;
  // The signal for value 4 has not been selected by a frame yet, so it has no valid value.
  rawOf(*byMux[1], &valid);
  EXPECT_FALSE(valid);

  ASSERT_TRUE(CANSignal::decodeMessage(frame(6, 0, CAN_FORMAT_STANDARD, 0x300, {4, 0xCD, 0xAB, 0, 0, 0, 0, 0}), ids, 0,
                                       &registry));
  EXPECT_EQ(ids, (std::vector<uint64_t>{multiplexer.getId(), byMux[1]->getId(), plain.getId()}));
  EXPECT_EQ(rawOf(*byMux[1]), 0xABCDu);
  EXPECT_EQ(rawOf(*byMux[0]), 0x1234u);  // not selected: kept

  // A multiplexer value no signal has selects nothing.
  ASSERT_TRUE(CANSignal::decodeMessage(frame(7, 0, CAN_FORMAT_STANDARD, 0x300, {9, 1, 1, 0, 0, 0, 0, 0}), ids, 0,
                                       &registry));
  EXPECT_EQ(ids, (std::vector<uint64_t>{multiplexer.getId(), plain.getId()}));
}

TEST(CANSignalFd, PositionBeyondTheFirstEightBytes) {
  signalRegistry_t registry;
  canSignalDef_t def = canDefinition("fd100", 0x400, 100, 12);
  def.canFD = true;
  CANSignal signal(def, false, &registry);
  // Start bit 100 is split into byte 12 and bit 4 within it. Twelve bits from bit 4 end at bit 15,
  // so two bytes are needed. The stored start bit becomes the remainder, 4, and no longer gives
  // the position in the frame by itself.
  EXPECT_EQ(signal.getCanDefinition().startByte, 12);
  EXPECT_EQ(signal.getCanDefinition().numBytes, 2);
  EXPECT_EQ(signal.getDefinition().startbit, 4);
  std::vector<uint8_t> payload(16, 0);
  payload[12] = 0xB0;  // bits 100-103: low nibble of the value 0x7AB
  payload[13] = 0x7A;
  std::vector<uint64_t> ids;
  EXPECT_TRUE(CANSignal::decodeMessage(frame(1, 0, CAN_FORMAT_FD_STD, 0x400, payload), ids, 0, &registry));
  // Bytes 0xB0, 0x7A form 0x7AB0, and shifting out the four bits below the start gives 0x7AB.
  EXPECT_EQ(rawOf(signal), 0x7ABu);
  EXPECT_FALSE(CANSignal::decodeMessage(frame(2, 0, CAN_FORMAT_FD_STD, 0x400, std::vector<uint8_t>(8, 0xFF)), ids, 0,
                                        &registry));
  EXPECT_TRUE(ids.empty());
}

TEST(CANSignalFd, SignalInsideAPdu) {
  signalRegistry_t registry;
  // With a PDU id the start bit counts from the start of that PDU's payload, so bit 8 is its
  // second byte wherever the PDU lies in the frame.
  canSignalDef_t def = canDefinition("pdu", 0x500, 8, 8);
  def.canFD = true;
  def.hasPduId = true;
  def.pduId = 0x20;
  CANSignal signal(def, false, &registry);
  // PDU 0x000010 with 4 bytes, then PDU 0x000020 with 8 bytes from byte 12 on.
  std::vector<uint8_t> payload = {0x00, 0x00, 0x10, 4, 0xE0, 0xE1, 0xE2, 0xE3, 0x00, 0x00, 0x20, 8,
                                  0xF0, 0x5A, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0, 0, 0, 0};
  std::vector<uint64_t> ids;
  EXPECT_TRUE(CANSignal::decodeMessage(frame(1, 0, CAN_FORMAT_FD_STD, 0x500, payload), ids, 0, &registry));
  // The first PDU takes 4 header and 4 payload bytes, so the second header starts at byte 8 and
  // its payload at byte 12. The signal's byte is therefore byte 13, 0x5A.
  EXPECT_EQ(rawOf(signal), 0x5Au);
  // Without that PDU the signal is left as it was.
  payload[10] = 0x21;
  // Changing the last id byte turns PDU 0x20 into 0x21. An absent PDU is not the same as one that
  // is too short: the old value stays valid with its old time stamp 1, whereas a short PDU makes
  // the signal invalid.
  EXPECT_FALSE(CANSignal::decodeMessage(frame(2, 0, CAN_FORMAT_FD_STD, 0x500, payload), ids, 0, &registry));
  uint64_t raw = 0;
  uint64_t timestamp = 0;
  EXPECT_TRUE(signal.read(raw, timestamp));
  EXPECT_EQ(raw, 0x5Au);
  EXPECT_EQ(timestamp, 1u);
}

TEST(CANSignalLifecycle, RefusedAndDestroyedSignalsLeaveNoTrace) {
  signalRegistry_t registry;
  canSignalDef_t bad = canDefinition("too-wide", 0x600, 4, 64);  // 64 bits from mid-byte: 9 bytes
  bad.canFD = true;
  // Taken as a baseline, since the container is shared beyond this registry and need not be empty
  // here.
  const size_t keysBefore = canContainer().size();
  {
    CANSignal refused(bad, false, &registry);
    EXPECT_EQ(refused.getId(), kRefusedSignalId);
    // A refused signal can still be found by name, but it has no entry by id and no key, so no
    // frame reaches it. Its destructor has only the name to remove, which is checked after the
    // block.
    EXPECT_EQ(BaseSignal::findSignal("too-wide", &registry), &refused);
    EXPECT_TRUE(registry.byId.empty());
    EXPECT_TRUE(registry.canSignals.empty());
    EXPECT_EQ(canContainer().size(), keysBefore);
  }
  EXPECT_TRUE(registry.byName.empty());
  {
    CANSignal a(canDefinition("a", 0x601, 0, 8), false, &registry);
    CANSignal b(canDefinition("b", 0x601, 8, 8), false, &registry);
    EXPECT_EQ(registry.canSignals.size(), 2u);
    // Both definitions give the same key, so the container holds one list with the two signals in
    // order of construction.
    EXPECT_EQ(CANSignal::signalsUnderKey(CANSignal::canKey(a.getCanDefinition())), (std::vector<CANSignal*>{&a, &b}));
  }
  EXPECT_TRUE(registry.byName.empty());
  EXPECT_TRUE(registry.byId.empty());
  EXPECT_TRUE(registry.canSignals.empty());
  EXPECT_EQ(canContainer().size(), keysBefore);
  std::vector<uint64_t> ids;
  EXPECT_FALSE(CANSignal::decodeMessage(frame(1, 0, CAN_FORMAT_STANDARD, 0x601, {1, 2}), ids, 0, &registry));
}

// Signals leave a key in any order, with or without frames decoded in between: the others keep
// their order of construction, every frame writes exactly them, each from its own byte, and a
// signal made afterwards comes last.
TEST(CANSignalLifecycle, SignalsThatLeaveKeepTheOthersInOrder) {
  struct Case {
    const char* name;
    std::vector<size_t> leaving;  // of eight signals on one key, in this order
    bool decodeBetween;           // a frame after each signal that leaves
  };
  // Each case leaves at least one signal behind, because check() expects every frame to write
  // something.
  const Case cases[] = {
      {"first to last, frames between", {0, 1, 2, 3, 4, 5, 6}, true},
      {"last to first, no frames between", {7, 6, 5, 4, 3, 2, 1}, false},
      {"every other, frames between", {1, 3, 5, 7}, true},
      {"middle out, no frames between", {3, 4, 2, 5, 1}, false},
  };
  const std::vector<uint8_t> payload = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    signalRegistry_t registry;
    std::vector<std::unique_ptr<CANSignal>> signals;
    // Signal i covers byte i alone, and the payload byte there is 0x10 + i, so a value read
    // through the wrong signal's position shows up.
    for (uint16_t i = 0; i < 8; ++i)
      signals.push_back(std::make_unique<CANSignal>(canDefinition("s" + std::to_string(i), 0x620, 8 * i, 8), false,
                                                    &registry));
    const uint64_t key = CANSignal::canKey(signals[0]->getCanDefinition());
    uint64_t timestamp = 0;
    // Compares the list under the key with the signals still alive, then decodes one frame and
    // expects the same signals in the same order. Slots of destroyed signals stay in the vector as
    // null, which keeps the indexes in leaving right.
    auto check = [&] {
      std::vector<CANSignal*> staying;
      std::vector<uint64_t> stayingIds;
      for (const auto& signal : signals) {
        if (!signal) continue;
        staying.push_back(signal.get());
        stayingIds.push_back(signal->getId());
      }
      EXPECT_EQ(CANSignal::signalsUnderKey(key), staying);
      std::vector<uint64_t> ids;
      ++timestamp;
      EXPECT_TRUE(CANSignal::decodeMessage(frame(timestamp, 0, CAN_FORMAT_STANDARD, 0x620, payload), ids, 0, &registry));
      EXPECT_EQ(ids, stayingIds);
      for (CANSignal* signal : staying) {
        uint64_t raw = 0;
        uint64_t written = 0;
        EXPECT_TRUE(signal->read(raw, written));
        // Works because a classic CAN definition keeps its full start bit; for an FD signal only
        // the bit within its first byte would be left.
        EXPECT_EQ(raw, payload[signal->getDefinition().startbit / 8]) << signal->getName();
        EXPECT_EQ(written, timestamp) << signal->getName();
      }
    };
    for (size_t leaving : c.leaving) {
      signals[leaving].reset();
      if (c.decodeBetween) check();
    }
    check();
    // Shares byte 1 with the former signal s1, so its value is 0x11, and it must come last
    // although its start bit is lower than that of others.
    signals.push_back(std::make_unique<CANSignal>(canDefinition("late", 0x620, 8, 8), false, &registry));
    check();
  }
}

// Decoding remembers recent look-ups, absent keys included: a key that comes or goes between two
// frames is seen by the second frame.
TEST(CANSignalLifecycle, KeysThatComeAndGoBetweenFrames) {
  signalRegistry_t registry;
  // Keeps the registry filled, so that the first frame misses because of its key and not because
  // there are no signals at all.
  CANSignal other(canDefinition("other", 0x630, 0, 8), false, &registry);
  const std::vector<uint8_t> payload = {0x21, 0x22};
  std::vector<uint64_t> ids;
  // This miss may be remembered. The signal constructed next has to make it void, or the second
  // frame would still find nothing.
  EXPECT_FALSE(CANSignal::decodeMessage(frame(1, 0, CAN_FORMAT_STANDARD, 0x631, payload), ids, 0, &registry));
  auto arriving = std::make_unique<CANSignal>(canDefinition("arriving", 0x631, 8, 8), false, &registry);
  EXPECT_TRUE(CANSignal::decodeMessage(frame(2, 0, CAN_FORMAT_STANDARD, 0x631, payload), ids, 0, &registry));
  EXPECT_EQ(ids, std::vector<uint64_t>{arriving->getId()});
  EXPECT_EQ(rawOf(*arriving), 0x22u);
  arriving.reset();
  // Here a remembered hit has to go: it would lead to the signal just destroyed.
  EXPECT_FALSE(CANSignal::decodeMessage(frame(3, 0, CAN_FORMAT_STANDARD, 0x631, payload), ids, 0, &registry));
  EXPECT_TRUE(ids.empty());
  CANSignal back(canDefinition("back", 0x631, 0, 8), false, &registry);
  EXPECT_TRUE(CANSignal::decodeMessage(frame(4, 0, CAN_FORMAT_STANDARD, 0x631, payload), ids, 0, &registry));
  EXPECT_EQ(ids, std::vector<uint64_t>{back.getId()});
  EXPECT_EQ(rawOf(back), 0x21u);
}

// More keys than the look-ups remembered, decoded in turns: each frame still reaches its own
// signal and no other.
TEST(CANSignalLifecycle, ManyKeysEachReachTheirOwnSignal) {
  constexpr uint32_t kKeys = 3000;
  signalRegistry_t registry;
  std::vector<std::unique_ptr<CANSignal>> signals;
  for (uint32_t k = 0; k < kKeys; ++k) {
    canSignalDef_t def = canDefinition("key" + std::to_string(k), 0x10000 + k, 0, 16);
    def.extended = true;
    signals.push_back(std::make_unique<CANSignal>(def, false, &registry));
  }
  std::vector<uint64_t> ids;
  for (int round = 0; round < 2; ++round) {
    for (uint32_t k = 0; k < kKeys; ++k) {
      // The first round goes in order, the second jumps about: k = 1 gives 1919, k = 2 gives 838.
      // As 7919 and 3000 have no common factor, each index still comes up exactly once.
      const uint32_t index = round == 0 ? k : (k * 7919) % kKeys;
      // The index needs only 12 bits, which leaves bit 15 free for the round, so a value kept from
      // round 0 cannot pass in round 1. Index 2999 is 0x0BB7 in round 0 and 0x8BB7 in round 1.
      const std::vector<uint8_t> payload = {static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8 | round << 7)};
      ASSERT_TRUE(CANSignal::decodeMessage(frame(1 + k, 0, CAN_FORMAT_EXTENDED, 0x10000 + index, payload), ids, 0,
                                           &registry))
          << index;
      ASSERT_EQ(ids, std::vector<uint64_t>{signals[index]->getId()}) << index;
      ASSERT_EQ(rawOf(*signals[index]), index | static_cast<uint64_t>(round) << 15) << index;
    }
  }
}

TEST(CANSignalLifecycle, SignalsInUseReadsTheRecordedIdentifierWord) {
  signalRegistry_t registry;
  canSignalDef_t def = canDefinition("inuse", 0x1ABCDE, 0, 8);
  def.extended = true;
  def.channel = 3;
  CANSignal signal(def, false, &registry);
  // Serialises a message into a buffer with some room to spare and cuts it to the length
  // writeToByteArray reports, so that the end pointer passed on later is the true end of the
  // record.
  auto recordOf = [](const CANExtTraceMessage& message) {
    std::vector<uint8_t> bytes(message.getLength() + 2);
    uint8_t* cursor = bytes.data();
    bytes.resize(message.writeToByteArray(cursor, bytes.size(), false));
    return bytes;
  };
  struct Case {
    const char* name;
    uint8_t channel;
    int32_t format;
    uint32_t id;
    uint8_t qlxId;
    bool inUse;
  };
  // Each case after the first departs from the signal's key in format, channel or logger. The
  // standard frame also has the identifier cut to 11 bits, 0x4DE. The logger number is an argument
  // of signalsInUse, not taken from the record.
  const Case cases[] = {
      {"its frame", 3, CAN_FORMAT_EXTENDED, 0x1ABCDE, 0, true},
      {"standard frame", 3, CAN_FORMAT_STANDARD, 0x1ABCDE & 0x7FF, 0, false},
      {"other channel", 2, CAN_FORMAT_EXTENDED, 0x1ABCDE, 0, false},
      {"other logger", 3, CAN_FORMAT_EXTENDED, 0x1ABCDE, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto record = recordOf(frame(1, c.channel, c.format, c.id, {1, 2, 3}));
    ASSERT_GE(record.size(), 22u);
    EXPECT_EQ(CANSignal::signalsInUse(record.data(), record.data() + record.size(), c.qlxId, &registry), c.inUse);
  }
  const auto record = recordOf(frame(1, 3, CAN_FORMAT_EXTENDED, 0x1ABCDE, {}));
  // The record belongs to a frame the signal does match, but its first 21 bytes are too few to
  // answer from, so the result must be false.
  EXPECT_FALSE(CANSignal::signalsInUse(record.data(), record.data() + 21, 0, &registry));
  signalRegistry_t empty;
  // The key is still in use through `signal`, yet a registry without signals has to answer false.
  EXPECT_FALSE(CANSignal::signalsInUse(record.data(), record.data() + record.size(), 0, &empty));
}

// A frame that ends before the signal's last byte does not carry the signal: nothing is read
// past the payload, and the value is marked invalid (with the frame's time stamp) rather than
// written from missing bytes.
TEST(CANSignalShortFrames, SignalBeyondThePayloadBecomesInvalid) {
  struct Case {
    const char* name;
    bool canFD;
    uint16_t startbit;
    uint8_t bits;
    bool bigEndian;
    std::vector<uint8_t> full;   // carries the signal
    uint64_t raw;                // its value there
    std::vector<uint8_t> short_;  // does not
  };
  // Motorola start bits name the most significant bit: 23 is the top bit of byte 2, so 16 bits
  // cover bytes 2-3, and 79 is the top bit of byte 9. Several short frames end inside the signal,
  // which tells a check of the last byte from a check of the first.
  const Case cases[] = {
      {"intel bytes 2-3, 3-byte frame", false, 16, 16, false, {0, 0, 0x34, 0x12}, 0x1234, {0xFF, 0xFF, 0xFF}},
      {"motorola bytes 2-3, 3-byte frame", false, 23, 16, true, {0, 0, 0x12, 0x34}, 0x1234, {0xFF, 0xFF, 0xFF}},
      {"motorola nibble of byte 3, 3-byte frame", false, 27, 4, true, {0, 0, 0, 0x0C}, 0xC, {1, 2, 3}},
      {"intel byte 7, empty frame", false, 56, 8, false, {0, 0, 0, 0, 0, 0, 0, 0x99}, 0x99, {}},
      {"FD bytes 12-13, 8-byte frame", true, 100, 12, false,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xB0, 0x7A, 0, 0}, 0x7AB, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"FD motorola bytes 9-10, 10-byte frame", true, 79, 16, true,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAB, 0xCD, 0, 0, 0, 0, 0}, 0xABCD, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    signalRegistry_t registry;
    canSignalDef_t def = canDefinition("short", 0x700, c.startbit, c.bits, c.bigEndian);
    def.canFD = c.canFD;
    CANSignal signal(def, false, &registry);
    const int32_t format = c.canFD ? CAN_FORMAT_FD_STD : CAN_FORMAT_STANDARD;
    std::vector<uint64_t> ids;
    ASSERT_TRUE(CANSignal::decodeMessage(frame(10, 0, format, 0x700, c.full), ids, 0, &registry));
    EXPECT_EQ(rawOf(signal), c.raw);
    // The signal is written, but only as invalid. Such a write is not reported: ids stays empty
    // and the result is false.
    EXPECT_FALSE(CANSignal::decodeMessage(frame(20, 0, format, 0x700, c.short_), ids, 0, &registry));
    EXPECT_TRUE(ids.empty());
    uint64_t raw = 0;
    uint64_t timestamp = 0;
    EXPECT_FALSE(signal.read(raw, timestamp));
    EXPECT_EQ(timestamp, 20u);
    // The loss of validity counts as a change in itself.
    EXPECT_TRUE(signal.hasChanged());
    // The next frame that carries it makes it valid again, a change although the raw value is
    // the one from before.
    ASSERT_TRUE(CANSignal::decodeMessage(frame(30, 0, format, 0x700, c.full), ids, 0, &registry));
    EXPECT_TRUE(signal.read(raw, timestamp));
    EXPECT_EQ(raw, c.raw);
    EXPECT_TRUE(signal.hasChanged());
  }
}

// A reset leaves the raw value 0: a first frame that carries 0 is still a change, so that an
// expression over the signal sees the value once.
TEST(CANSignalShortFrames, TheFirstValueAfterAResetIsAChangeAlsoWhenItIsZero) {
  signalRegistry_t registry;
  CANSignal signal(canDefinition("level", 0x700, 0, 8), false, &registry);
  std::vector<uint64_t> ids;
  BaseSignal::resetAllSignals(&registry);
  // The time stamp is 10 in every step, so only value and validity can make a change. The first 0
  // turns the signal from invalid to valid, the second alters nothing, and the 1 is a new value.
  const std::pair<uint8_t, bool> steps[] = {{0, true}, {0, false}, {1, true}};
  for (const auto& [value, changed] : steps) {
    ASSERT_TRUE(CANSignal::decodeMessage(frame(10, 0, CAN_FORMAT_STANDARD, 0x700, {value}), ids, 0, &registry));
    EXPECT_EQ(signal.hasChanged(), changed) << int(value);
  }
}

// A PDU that ends before the signal's last byte does not carry it either, even when the frame
// goes on with the next PDU.
TEST(CANSignalShortFrames, SignalBeyondItsPdu) {
  signalRegistry_t registry;
  canSignalDef_t def = canDefinition("pdu", 0x710, 8, 16);  // PDU payload bytes 1-2
  def.canFD = true;
  def.hasPduId = true;
  def.pduId = 0x20;
  CANSignal signal(def, false, &registry);
  std::vector<uint64_t> ids;
  const std::vector<uint8_t> carried = {0x00, 0x00, 0x20, 3, 0xEE, 0x34, 0x12, 0, 0, 0, 0, 0};
  ASSERT_TRUE(CANSignal::decodeMessage(frame(1, 0, CAN_FORMAT_FD_STD, 0x710, carried), ids, 0, &registry));
  EXPECT_EQ(rawOf(signal), 0x1234u);
  // The length byte says 2, so the PDU ends after 0xEE, 0x34 and the next byte already belongs to
  // the header of PDU 0x30. Going by the frame's length instead would read 0x0034 as a valid
  // value.
  const std::vector<uint8_t> cut = {0x00, 0x00, 0x20, 2, 0xEE, 0x34, 0x00, 0x00, 0x30, 0, 0, 0};
  EXPECT_FALSE(CANSignal::decodeMessage(frame(2, 0, CAN_FORMAT_FD_STD, 0x710, cut), ids, 0, &registry));
  bool valid = true;
  rawOf(signal, &valid);
  EXPECT_FALSE(valid);
}

// The multiplexer value comes from the bus: whatever it is, it selects only signals registered
// for that value on the same frame, never signals of another key.
TEST(CANSignalMultiplexer, SelectionStaysWithinTheFrame) {
  signalRegistry_t registry;
  canSignalDef_t muxA = canDefinition("muxA", 0x320, 0, 16);
  muxA.multiplexer = true;
  CANSignal a(muxA, false, &registry);
  canSignalDef_t muxB = canDefinition("muxB", 0x320, 16, 8);
  muxB.multiplexer = true;
  CANSignal b(muxB, false, &registry);
  auto multiplexed = [&](const std::string& name, uint16_t mux) {
    canSignalDef_t def = canDefinition(name, 0x320, 24, 8);
    def.multiplexed = true;
    def.mux = mux;
    return std::make_unique<CANSignal>(def, false, &registry);
  };
  auto one = multiplexed("one", 1);
  auto two = multiplexed("two", 2);
  // The key steps for values 1 and 2 are 2 and 3, and their sum 5 is the step for value 4. Each
  // multiplexer's selection must therefore start from the frame's own key, not from the previous
  // selection.
  auto four = multiplexed("four", 4);  // one plus two plus the two offsets: reached only by adding up
  canSignalDef_t otherLogger = canDefinition("logger1", 0x320, 0, 8);
  otherLogger.qlxId = 1;  // its key is this frame's key plus 65536 multiplexer steps
  CANSignal logger1(otherLogger, false, &registry);

  std::vector<uint64_t> ids;
  ASSERT_TRUE(CANSignal::decodeMessage(frame(1, 0, CAN_FORMAT_STANDARD, 0x320, {1, 0, 2, 0x55}), ids, 0, &registry));
  // Each multiplexer is followed by its own selection before the next multiplexer comes.
  EXPECT_EQ(ids, (std::vector<uint64_t>{a.getId(), one->getId(), b.getId(), two->getId()}));
  bool valid = true;
  rawOf(*four, &valid);
  EXPECT_FALSE(valid);

  // The first multiplexer reads 0xFFFF. Its step would be 65536 << 40, which is 1 << 56 and would
  // turn logger 0 into logger 1, so this value must select nothing. The second reads 9, for which
  // there is no signal.
  ASSERT_TRUE(CANSignal::decodeMessage(frame(2, 0, CAN_FORMAT_STANDARD, 0x320, {0xFF, 0xFF, 9, 0x66}), ids, 0,
                                       &registry));
  EXPECT_EQ(ids, (std::vector<uint64_t>{a.getId(), b.getId()}));
  rawOf(logger1, &valid);
  EXPECT_FALSE(valid);
}

TEST(CANSignalMultiplexer, MultiplexedSignalInAPdu) {
  signalRegistry_t registry;
  canSignalDef_t muxDef = canDefinition("mux", 0x330, 0, 8);
  muxDef.canFD = true;
  muxDef.hasPduId = true;
  muxDef.pduId = 0x10;
  muxDef.multiplexer = true;
  CANSignal multiplexer(muxDef, false, &registry);
  // Lies in another PDU than its multiplexer. Selection works across the whole frame, while each
  // signal's position is found through its own PDU id.
  canSignalDef_t def = canDefinition("inPdu", 0x330, 8, 8);
  def.canFD = true;
  def.hasPduId = true;
  def.pduId = 0x20;
  def.multiplexed = true;
  def.mux = 3;
  CANSignal selected(def, false, &registry);
  // PDU 0x10 has one payload byte, the multiplexer value 3 at byte 4. PDU 0x20 has its header at
  // bytes 5-8, so start bit 8 is byte 10, 0x5A. The last byte is too short to be another header.
  const std::vector<uint8_t> payload = {0x00, 0x00, 0x10, 1, 3, 0x00, 0x00, 0x20, 2, 0xEE, 0x5A, 0};
  std::vector<uint64_t> ids;
  ASSERT_TRUE(CANSignal::decodeMessage(frame(1, 0, CAN_FORMAT_FD_STD, 0x330, payload), ids, 0, &registry));
  EXPECT_EQ(ids, (std::vector<uint64_t>{multiplexer.getId(), selected.getId()}));
  EXPECT_EQ(rawOf(selected), 0x5Au);
}

// Multiplexer value 65535 has no place in the key (mux + 1 would reach the logger field): such a
// definition is refused rather than answering another logger's frames.
TEST(CANSignalMultiplexer, MuxValueOutsideTheKeyIsRefused) {
  // Made before the signal, because the refusal is reported from the constructor.
  CapturedConsole console;
  signalRegistry_t registry;
  canSignalDef_t def = canDefinition("mux65535", 0x340, 0, 8);
  def.multiplexed = true;
  def.mux = 65535;
  CANSignal signal(def, false, &registry);
  EXPECT_EQ(signal.getId(), kRefusedSignalId);
  // The line has no "stderr " in front, so the message is expected on standard output.
  EXPECT_EQ(console.lines(),
            std::vector<std::string>{"[ERROR] CANSignal() mux65535: multiplexer value 65535 cannot be keyed"});
  std::vector<uint64_t> ids;
  // Decoded for logger 1 on purpose: 65535 + 1 in the multiplexer field carries into the logger
  // field, so this is the frame the signal would have answered if it had been keyed.
  EXPECT_FALSE(CANSignal::decodeMessage(frame(1, 0, CAN_FORMAT_STANDARD, 0x340, {1}), ids, 1, &registry));
  bool valid = true;
  rawOf(signal, &valid);
  EXPECT_FALSE(valid);
}

}  // namespace
}  // namespace CANSignalTest
