#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "busdb/EthernetPduPositionField.h"
#include "busdb/FlexRayDBFrame.h"
#include "busdb/FlexRayDBSignal.h"
#include "busdb/FlexRayDataBase.h"
#include "busdb/FlexRayPduPositionField.h"
#include "busdb/FlexRayPositionField.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace flexray_database_test {

// Cycles of one FlexRay communication round: the cycle counter runs 0 to 63.
constexpr int kCycles = 64;

std::unique_ptr<FlexRayDBFrame> makeFrame(const std::string& name, int32_t slotId, uint8_t baseCycle = 0,
                                          int32_t repetition = 1) {
  auto frame = std::make_unique<FlexRayDBFrame>();
  frame->setName(name);
  frame->setSlotId(slotId);
  frame->setBaseCycle(baseCycle);
  frame->setCycleRepetition(repetition);
  return frame;
}

std::vector<std::string> frameNames(const std::vector<FlexRayDBFrame*>& frames) {
  std::vector<std::string> names;
  for (const FlexRayDBFrame* frame : frames) names.push_back(frame->getName());
  return names;
}

// The cycles base, base + repetition, base + 2 * repetition, ... of one round.
std::set<int> scheduledCycles(int base, int repetition) {
  std::set<int> cycles;
  for (int cycle = base; cycle < kCycles; cycle += repetition) cycles.insert(cycle);
  return cycles;
}

TEST(FlexRayDBFrameTest, NewFrameHasNoSlotAndIsSentEveryCycle) {
  FlexRayDBFrame frame;
  EXPECT_EQ(frame.getSlotId(), 0xFFFFFFFFu);
  EXPECT_EQ(frame.getId(), 0xFFFFFFFFull);
  EXPECT_EQ(frame.getBaseCycle(), 0);
  EXPECT_EQ(frame.getCycleRepetition(), 1);
  EXPECT_EQ(frame.getLength(), 0);
  for (int cycle = 0; cycle < kCycles; ++cycle) EXPECT_TRUE(frame.matchesCycle(static_cast<uint8_t>(cycle))) << cycle;

  // The slot id is kept as 32 bits and widened without sign.
  frame.setSlotId(12);
  EXPECT_EQ(frame.getId(), 12u);
  frame.setSlotId(-1);
  EXPECT_EQ(frame.getId(), 0xFFFFFFFFull);
  frame.setSlotId(INT32_MIN);
  EXPECT_EQ(frame.getId(), 0x80000000ull);
}

TEST(FlexRayDBFrameTest, MatchesTheCyclesOfItsSchedule) {
  struct Case {
    int base;
    int32_t repetition;
    std::set<int> cycles;  // of one round
  };
  const Case cases[] = {
      {1, 4, scheduledCycles(1, 4)},  // 1, 5, 9, ..., 61
      {0, 1, scheduledCycles(0, 1)},  // every cycle
      {3, 1, {3}},                    // repetition 1 but a later base cycle: that cycle only
      {2, -1, {2}},                   // no valid repetition: the base cycle only
      {0, 64, {0}},
      {63, 64, {63}},
      {5, 32, {5, 37}},
      {7, 2, {7}},                    // base beyond the repetition: the remainders never reach it
      {9, 256, {9}},                  // no repetition in the low 8 bits: the base cycle only
      {0, 256, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("base " + std::to_string(c.base) + " repetition " + std::to_string(c.repetition));
    const auto frame = makeFrame("F", 1, static_cast<uint8_t>(c.base), c.repetition);
    std::set<int> matched;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
      if (frame->matchesCycle(static_cast<uint8_t>(cycle))) matched.insert(cycle);
    }
    EXPECT_EQ(matched, c.cycles);
  }
}

TEST(FlexRayDataBaseTest, FramesAreKeptInLoadOrderAndFoundBySlot) {
  FlexRayDataBase db;
  std::vector<std::unique_ptr<FlexRayDBFrame>> frames;
  frames.push_back(makeFrame("First5", 5));
  frames.push_back(makeFrame("Only3", 3));
  frames.push_back(nullptr);  // an empty entry takes no key
  frames.push_back(makeFrame("Second5", 5));
  db.addFrames(std::move(frames));

  std::vector<uint64_t> keys;
  for (const auto& [key, message] : db.getMessages()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<uint64_t>{0, 1, 2}));
  EXPECT_EQ(frameNames(db.getFrames()), (std::vector<std::string>{"First5", "Only3", "Second5"}));

  struct Case {
    uint32_t slotId;
    std::vector<std::string> frames;
  };
  const Case cases[] = {
      {5, {"First5", "Second5"}},
      {3, {"Only3"}},
      {4, {}},
      {0, {}},  // a key, not a slot
      {0xFFFFFFFFu, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slotId);
    EXPECT_EQ(frameNames(db.getFramesWithSlotId(c.slotId)), c.frames);
  }
}

TEST(FlexRayDataBaseTest, RecordedFrameIsMatchedBySlotAndCycle) {
  FlexRayDataBase db;
  std::vector<std::unique_ptr<FlexRayDBFrame>> frames;
  // Slot 7 carries two frames in turn; slot 9 one frame every fourth cycle from cycle 1.
  frames.push_back(makeFrame("EvenCycles", 7, 0, 2));
  frames.push_back(makeFrame("OddCycles", 7, 1, 2));
  frames.push_back(makeFrame("Every4th", 9, 1, 4));
  frames.push_back(makeFrame("AlsoCycle0", 7, 0, 4));  // shadowed by the earlier frame
  db.addFrames(std::move(frames));

  struct Case {
    uint32_t slotId;
    uint8_t cycle;
    const char* frame;  // nullptr: none is sent then
  };
  const Case cases[] = {
      {7, 0, "EvenCycles"}, {7, 4, "EvenCycles"}, {7, 62, "EvenCycles"}, {7, 1, "OddCycles"},
      {7, 63, "OddCycles"}, {9, 1, "Every4th"},   {9, 61, "Every4th"},   {9, 2, nullptr},
      {9, 0, nullptr},      {8, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slotId) + " cycle " + std::to_string(c.cycle));
    const FlexRayDBFrame* frame = db.findFrame(c.slotId, c.cycle);
    if (c.frame == nullptr) {
      EXPECT_EQ(frame, nullptr);
    } else {
      ASSERT_NE(frame, nullptr);
      EXPECT_EQ(frame->getName(), c.frame);
    }
  }
}

TEST(FlexRayDataBaseTest, SignalsOfEachFrameAreSortedByNameIgnoringCase) {
  FlexRayDataBase db;
  auto frame = makeFrame("F", 1);
  for (const char* name : {"b", "A", "a"}) {
    auto signal = std::make_shared<FlexRayDBSignal>();
    signal->setName(name);
    frame->addSignal(signal);
  }
  std::vector<std::unique_ptr<FlexRayDBFrame>> frames;
  frames.push_back(std::move(frame));
  db.addFrames(std::move(frames));
  std::vector<std::string> names;
  for (const auto& signal : db.getFrames().at(0)->getSignals()) names.push_back(signal->getName());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "b"}));
}

// A second file merged in keeps every frame, even those of one slot that differ only in their
// cycles, and those whose slot id equals the load index of a frame already held.
TEST(FlexRayDataBaseTest, MergedFramesKeepEveryFrameOfTheirSlots) {
  FlexRayDataBase held;
  std::vector<std::unique_ptr<FlexRayDBFrame>> first;
  first.push_back(makeFrame("Slot3", 3));  // key 0
  first.push_back(makeFrame("Slot4", 4));  // key 1
  first.push_back(makeFrame("Slot5", 5));  // key 2
  held.addFrames(std::move(first));

  FlexRayDataBase arriving;
  std::vector<std::unique_ptr<FlexRayDBFrame>> second;
  second.push_back(makeFrame("Slot1", 1));
  second.push_back(makeFrame("Slot7Even", 7, 0, 2));
  second.push_back(makeFrame("Slot7Odd", 7, 1, 2));
  second.push_back(makeFrame("Slot0", 0));
  second.push_back(makeFrame("Slot5Again", 5));  // clashes with the held slot 5
  arriving.addFrames(std::move(second));

  EXPECT_EQ(held.addDBMessagesFrom(arriving), std::vector<uint64_t>{5});
  EXPECT_EQ(frameNames(held.getFrames()),
            (std::vector<std::string>{"Slot3", "Slot4", "Slot1", "Slot7Even", "Slot7Odd", "Slot0"}));
  EXPECT_EQ(frameNames(held.getFramesWithSlotId(7)), (std::vector<std::string>{"Slot7Even", "Slot7Odd"}));
  EXPECT_EQ(frameNames(held.getFramesWithSlotId(1)), (std::vector<std::string>{"Slot1"}));
  EXPECT_EQ(frameNames(held.getFramesWithSlotId(0)), (std::vector<std::string>{"Slot0"}));
  EXPECT_TRUE(held.getFramesWithSlotId(5).empty());
  ASSERT_NE(held.findFrame(7, 33), nullptr);
  EXPECT_EQ(held.findFrame(7, 33)->getName(), "Slot7Odd");

  // A third file with a frame of the black-listed slot brings nothing of it.
  FlexRayDataBase third;
  std::vector<std::unique_ptr<FlexRayDBFrame>> late;
  late.push_back(makeFrame("Slot5Late", 5));
  late.push_back(makeFrame("Slot2", 2));
  third.addFrames(std::move(late));
  EXPECT_TRUE(held.addDBMessagesFrom(third).empty());
  EXPECT_TRUE(held.getFramesWithSlotId(5).empty());
  EXPECT_EQ(frameNames(held.getFramesWithSlotId(2)), (std::vector<std::string>{"Slot2"}));
  EXPECT_EQ(held.getMessageCount(), 7u);
}

TEST(FlexRayDBSignalTest, KeepsOnlyDistinctFlexRayPositions) {
  FlexRayDBSignal signal;
  struct Case {
    const char* name;
    std::unique_ptr<PositionField> field;
    bool kept;
  };
  std::vector<Case> cases;
  cases.push_back({"frame", std::make_unique<FlexRayPositionField>(8, "F", "N", 0, 4, 12, 0, false, 0), true});
  // Only start bit and slot count: another base cycle is the same placement.
  cases.push_back(
      {"same slot, other cycle", std::make_unique<FlexRayPositionField>(8, "F", "N", 2, 4, 12, 0, false, 0), false});
  cases.push_back({"PDU in the same slot and bit",
                   std::make_unique<FlexRayPduPositionField>(8, "F", "N", 0, 4, 12, 0, true, 3, 77), false});
  cases.push_back(
      {"PDU", std::make_unique<FlexRayPduPositionField>(16, "F", "N", 0, 4, 12, 0, true, 3, 77), true});
  cases.push_back({"Ethernet PDU", std::make_unique<EthernetPduPositionField>(24, "P", "GW", 12), false});
  cases.push_back({"other slot", std::make_unique<FlexRayPositionField>(8, "G", "N", 0, 4, 13, 1, false, 0), true});
  cases.push_back({"none", nullptr, false});
  size_t expectedCount = 0;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(signal.addPositionField(std::move(c.field)), c.kept);
    if (c.kept) ++expectedCount;
    EXPECT_EQ(signal.getPositionFieldCount(), expectedCount);
  }
  EXPECT_TRUE(signal.hasPositionFieldFor(12));  // the PDU placement
  EXPECT_EQ(signal.getPduIdsFor(12), std::vector<uint64_t>{77});
  EXPECT_FALSE(signal.hasPositionFieldFor(13));  // a frame placement is not PDU-based
}

TEST(FlexRayDBSignalTest, DefaultPositionAndEmptySignal) {
  FlexRayDBSignal signal;
  EXPECT_EQ(signal.hasPduUpdateBit(), 0);
  const std::unique_ptr<PositionField> field = signal.createDefaultPositionField();
  const auto* flexRay = dynamic_cast<const FlexRayPositionField*>(field.get());
  ASSERT_NE(flexRay, nullptr);
  EXPECT_EQ(flexRay->getType(), PositionField::FLEXRAY);
  EXPECT_EQ(flexRay->getStartBit(), -1);
  EXPECT_EQ(flexRay->getMessageName(), "");
  EXPECT_EQ(flexRay->getTransmitter(), "");
  EXPECT_EQ(flexRay->getBaseCycle(), 255);
  EXPECT_EQ(flexRay->getCycleRepetition(), 1);
  EXPECT_EQ(flexRay->getSlotId(), -1);
  EXPECT_EQ(flexRay->getMessageId(), 0xFFFFFFFFull);
  EXPECT_EQ(flexRay->getPduId(), 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(flexRay->isDynamic(), 0);
  EXPECT_FALSE(flexRay->hasUpdateBit());
  EXPECT_EQ(flexRay->getUpdateBitPosition(), 0);

  // createEmpty, and so clone, carries the update-bit flag and nothing else.
  signal.setHasPduUpdateBit(1);
  signal.setName("Speed");
  signal.setBitLength(16);
  signal.addPositionField(std::make_unique<FlexRayPositionField>(8, "F", "N", 0, 4, 12, 0, true, 3));
  const std::unique_ptr<DBSignal> empty = signal.createEmpty();
  const auto* emptyFlexRay = dynamic_cast<const FlexRayDBSignal*>(empty.get());
  ASSERT_NE(emptyFlexRay, nullptr);
  EXPECT_EQ(emptyFlexRay->hasPduUpdateBit(), 1);
  EXPECT_EQ(emptyFlexRay->getName(), "");
  EXPECT_EQ(emptyFlexRay->getBitLength(), 0);
  EXPECT_EQ(emptyFlexRay->getPositionFieldCount(), 0u);
  const std::unique_ptr<DBSignal> copy = signal.clone();
  const auto* copyFlexRay = dynamic_cast<const FlexRayDBSignal*>(copy.get());
  ASSERT_NE(copyFlexRay, nullptr);
  EXPECT_EQ(copyFlexRay->hasPduUpdateBit(), 1);
  EXPECT_TRUE(*copy == signal);
}

TEST(FlexRayDataBaseTest, DbcIsRefusedAndAutosarOfAnotherReleaseIsAClearFalse) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("cluster.dbc"), "VERSION \"\"\n\nBU_: ECU\n\nBO_ 256 Msg: 8 ECU\n");
  // A schema location of no release the reader knows.
  testsupport::writeFile(dir.file("system.arxml"),
                         "<?xml version=\"1.0\"?>\n<AUTOSAR xmlns=\"http://autosar.org/schema/r5.0\" "
                         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                         "xsi:schemaLocation=\"http://autosar.org/schema/r5.0 AUTOSAR_5.xsd\"></AUTOSAR>\n");
  struct Case {
    std::string path;
    const char* method;  // of the log line; nullptr: nothing logged
  };
  const Case cases[] = {
      {dir.file("cluster.dbc"), nullptr},
      {dir.file("system.arxml"), "AutosarDatabase::createFlexRayDBMessagesForFile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    testsupport::LogCapture log;
    FlexRayDataBase db;
    EXPECT_FALSE(db.loadFile(c.path));
    EXPECT_FALSE(db.isValid());
    EXPECT_EQ(db.getMessageCount(), 0u);
    const std::vector<std::string> lines = log.lines();
    if (c.method != nullptr) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find("[ERROR]"), std::string::npos) << lines[0];
      EXPECT_NE(lines[0].find(c.method), std::string::npos) << lines[0];
      EXPECT_NE(lines[0].find(c.path), std::string::npos) << lines[0];
    } else {
      EXPECT_TRUE(lines.empty()) << lines.front();
    }
  }
}

}  // namespace flexray_database_test
