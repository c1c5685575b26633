// Signal-logging managers of CAN frames, FlexRay frames and PDUs: one data group per value of
// the frame's multiplexer switch, made when the value first occurs and laid out in ascending
// value; the source checks; the byte counts; and a file written through a manager, whose
// signal values our independent reader decodes.
#include "BusLoggingCanFile.h"

#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include "busdb/CanDBMessage.h"
#include "busdb/CanDBSignal.h"
#include "busdb/CanPositionField.h"
#include "busdb/EthernetDBPdu.h"
#include "busdb/EthernetDBSignal.h"
#include "busdb/EthernetPduPositionField.h"
#include "busdb/FlexRayDBFrame.h"
#include "busdb/FlexRayDBSignal.h"
#include "busdb/FlexRayPositionField.h"
#include "common/LogInstance.h"
#include "mdf/mdf41/MDFMsgDGBlockManager_4_10.h"
#include "mdf/mdf41/MDFMsgDGBlockSignalLoggingBase_4_10.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/ethernet/PduDataMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace siglogmanagertest {

using buslogtest::linesOf;

// The signal gets factor 1 and offset 0, so its physical value equals its raw value. It has no
// position yet: each bus has its own position field class, so the caller adds one before the
// signal goes into a message.
template <class Signal>
std::shared_ptr<Signal> makeSignal(const char* name, uint8_t length, int32_t multiplexType,
                                   uint32_t multiplexValue) {
  auto signal = std::make_shared<Signal>();
  signal->setName(name);
  signal->setBitLength(length);
  signal->setByteOrder(DBSignal::kLittleEndian);
  signal->setValueType(DBSignal::kUnsigned);
  signal->setFactor(1.0);
  signal->setOffset(0.0);
  signal->setMultiplexType(multiplexType);
  signal->setMultiplexValue(multiplexValue);
  return signal;
}

// 0x120, 4 bytes: the switch in byte 0, a plain counter in byte 1, and a signal in bytes 2-3
// for each of the switch values 0, 3 and 7 ("At0", "At3", "At7").
std::unique_ptr<CanDBMessage> multiplexedMessage(bool withSwitch = true) {
  auto message = std::make_unique<CanDBMessage>();
  message->setId(0x120);
  message->setName("Mux");
  message->setLength(4);
  // The start is a bit position counted from the start of the payload: 8 is byte 1, 16 is byte 2.
  auto add = [&](const char* name, int32_t start, uint8_t length, int32_t type, uint32_t value) {
    auto signal = makeSignal<CanDBSignal>(name, length, type, value);
    signal->addPositionField(createCanPositionField(start, "Mux", "", 0x120, 1));
    message->addSignal(signal);
  };
  // Without the switch the message keeps only Counter; bytes 0, 2 and 3 are then described by no
  // signal.
  if (withSwitch) add("Switch", 0, 8, DBSignal::kMultiplexerSwitch, 0);
  add("Counter", 8, 8, DBSignal::kPlain, 0);
  if (withSwitch) {
    // The three signals share bits 16 to 31 and differ only in name and multiplex value, so the
    // switch alone decides which of them a frame carries.
    for (uint32_t value : {0u, 3u, 7u}) {
      add(("At" + std::to_string(value)).c_str(), 16, 16, DBSignal::kMultiplexed, value);
    }
  }
  return message;
}

// The frame's own time stamp stays 0. The times expected from the written file are those passed to
// addData beside the frame.
CANExtTraceMessage canFrame(uint8_t channel, uint32_t id, const std::vector<uint8_t>& data) {
  return CANExtTraceMessage(0, channel, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, static_cast<uint8_t>(data.size()), id,
                            data.empty() ? nullptr : data.data());
}

// Keys come out in the container's own order, so comparing the result with a list checks the order
// of the groups as well as their presence.
std::vector<uint64_t> keysOf(const MDFMsgDGBlockManager_4_10& manager) {
  std::vector<uint64_t> keys;
  for (const auto& entry : manager.getDataGroups()) keys.push_back(entry.first);
  return keys;
}

// The cast to a reference throws std::bad_cast for a group of another kind, which fails the test
// instead of giving a wrong value.
uint32_t multiplexerOf(const MDFMsgDGBlockBase_4_10& group) {
  return dynamic_cast<const MDFMsgDGBlockSignalLoggingBase_4_10&>(group).getMultiplexerValue();
}

TEST(SignalLoggingManager, OneGroupPerSwitchValueInAscendingOrderWithTheirSignalValues) {
  testsupport::TempDir dir;
  buslogtest::BusLogFile file(dir);
  LogInstance writer("test", "sig");
  const auto message = multiplexedMessage();
  // This frame only sets the manager up. Its switch value 3 makes no group yet, and it is not
  // recorded until addData gets a frame with the same bytes.
  const CANExtTraceMessage first = canFrame(2, 0x120, {3, 1, 0x34, 0x12});
  MDFMsgDGBlockManager_4_10 manager(first, message.get(), &writer, file.sink(), 64);
  EXPECT_TRUE(manager.isSignalLogging());
  // The group of value 0 is there from the start.
  ASSERT_EQ(std::vector<uint64_t>{0}, keysOf(manager));
  // The running total starts with the size of the empty group 0, which no later call to addData
  // reports.
  int64_t total = manager.getSize();
  EXPECT_EQ(total, static_cast<int64_t>(manager.getDataGroups().at(0)->getSize()));

  // Value 3 comes before 0, and both 3 and 7 come back later. Order of arrival thus differs from
  // order of value, and existing groups are used again.
  const std::vector<std::vector<uint8_t>> frames = {
      {3, 1, 0x34, 0x12}, {0, 2, 0xCD, 0xAB}, {7, 3, 0x01, 0x00}, {3, 4, 0xFF, 0xFF}, {7, 5, 0x02, 0x00}};
  uint64_t time = 100;
  for (const auto& data : frames) {
    // Must be asked before addData, which makes the missing group; afterwards the answer would be
    // false for each frame.
    const bool newValue = manager.getDataGroups().count(data[0]) == 0;
    const int64_t added = manager.addData(canFrame(2, 0x120, data), time);
    // A record of 8 + 4 bytes and an invalidation byte, and the group's blocks when the value is
    // new.
    const int64_t groupSize = static_cast<int64_t>(manager.getDataGroups().at(data[0])->getSize());
    // The first frame, value 3, makes a group, so the call returns that group's whole size with
    // the record in it. The second, value 0, finds the group made at setup and returns 8 + 4 + 1 =
    // 13.
    EXPECT_EQ(newValue ? groupSize : 13, added) << int{data[0]};
    total += added;
    time += 100;
  }
  // The returned counts and the starting size add up to the manager's size, so a caller can keep a
  // total from the return values alone.
  EXPECT_EQ(total, manager.getSize());
  EXPECT_EQ((std::vector<uint64_t>{0, 3, 7}), keysOf(manager));
  // These are borrowed pointers: the groups still belong to the manager, which has to live until
  // the file is closed. Their order here is the order handed to the file.
  std::vector<MDFMsgDGBlockBase_4_10*> groups;
  for (const auto& [key, group] : manager.getDataGroups()) {
    EXPECT_EQ(key, multiplexerOf(*group));
    groups.push_back(group.get());
  }

  // Has to be set before the file is closed, as the lines returned by close are expected to hold
  // the signal values.
  const testsupport::ScopedEnv signalsOn("MDF4READ_SIGNALS", std::string("1"));
  const std::vector<std::string> lines = file.close(groups);
  // The groups in value order, each with its frames' values: switch, counter and the signal of
  // the value.
  const std::vector<std::string> expected = {
      "signal t=200 | name=Switch | raw=0000000000000000 | phys=0.0",
      "signal t=200 | name=Counter | raw=0000000000000002 | phys=2.0",
      "signal t=200 | name=At0 | raw=000000000000abcd | phys=43981.0",
      "signal t=100 | name=Switch | raw=0000000000000003 | phys=3.0",
      "signal t=100 | name=Counter | raw=0000000000000001 | phys=1.0",
      "signal t=100 | name=At3 | raw=0000000000001234 | phys=4660.0",
      "signal t=400 | name=Switch | raw=0000000000000003 | phys=3.0",
      "signal t=400 | name=Counter | raw=0000000000000004 | phys=4.0",
      "signal t=400 | name=At3 | raw=000000000000ffff | phys=65535.0",
      "signal t=300 | name=Switch | raw=0000000000000007 | phys=7.0",
      "signal t=300 | name=Counter | raw=0000000000000003 | phys=3.0",
      "signal t=300 | name=At7 | raw=0000000000000001 | phys=1.0",
      "signal t=500 | name=Switch | raw=0000000000000007 | phys=7.0",
      "signal t=500 | name=Counter | raw=0000000000000005 | phys=5.0",
      "signal t=500 | name=At7 | raw=0000000000000002 | phys=2.0",
  };
  // For example, the frame at 200 holds CD AB in bytes 2 and 3, read as 0xABCD = 43981. It leads
  // the list although it was added second, because group 0 lies first.
  EXPECT_EQ(expected, linesOf(lines, "signal ")) << ::testing::PrintToString(lines);
}

TEST(SignalLoggingManager, FramesWithoutSwitchGoToTheOneGroupAndAValueNeverSeenLeavesItsGroupEmpty) {
  LogInstance writer("test", "sig");
  const auto plain = multiplexedMessage(false);
  MDFMsgDGBlockManager_4_10 single(canFrame(0, 0x120, {9, 9}), plain.get(), &writer);
  // Byte 0 takes the values 0, 3 and 7, but no signal in this message is a switch. Each frame
  // therefore costs one record of 13 bytes and no new group.
  for (uint8_t first : {0, 3, 7}) EXPECT_EQ(13, single.addData(canFrame(0, 0x120, {first, 1, 2, 3}), 1));
  EXPECT_EQ(std::vector<uint64_t>{0}, keysOf(single));
  EXPECT_EQ(3u, single.getDataGroups().at(0)->getCGBlock().getCycleCount());

  const auto multiplexed = multiplexedMessage();
  // The setup frame holds value 3, yet group 3 appears only with the addData call below. Group 0
  // was made at setup and stays without records.
  MDFMsgDGBlockManager_4_10 manager(canFrame(0, 0x120, {3, 0, 0, 0}), multiplexed.get(), &writer);
  manager.addData(canFrame(0, 0x120, {3, 0, 0, 0}), 1);
  EXPECT_EQ((std::vector<uint64_t>{0, 3}), keysOf(manager));
  EXPECT_EQ(0u, manager.getDataGroups().at(0)->getCGBlock().getCycleCount());
  // Only the last group of the manager is marked last.
  manager.setLastDGBlock(true);
  EXPECT_FALSE(manager.getDataGroups().at(0)->isLastDGBlock());
  EXPECT_TRUE(manager.getDataGroups().at(3)->isLastDGBlock());
}

// Small switch values find their group by index, the others by key: frames of values on both
// sides of the boundary, interleaved, each reach the group of their own value.
TEST(SignalLoggingManager, EverySwitchValueReachesItsOwnGroup) {
  LogInstance writer("test", "sig");
  CanDBMessage message;
  message.setId(0x130);
  message.setName("Wide");
  message.setLength(4);
  // The switch is 16 bits wide so that it can hold values above 255. It is little-endian, which is
  // why frameOf puts the low byte first: 0x1234 becomes 34 12.
  auto selector = makeSignal<CanDBSignal>("Switch", 16, DBSignal::kMultiplexerSwitch, 0);
  selector->addPositionField(createCanPositionField(0, "Wide", "", 0x130, 1));
  message.addSignal(selector);
  const auto frameOf = [](uint16_t value) {
    return canFrame(0, 0x130, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), 0, 0});
  };
  MDFMsgDGBlockManager_4_10 manager(frameOf(0), &message, &writer);
  // 256 has the low byte 0, so a switch cut to eight bits would send its frames to group 0. The
  // repeats check that a group is found again after frames of other values.
  const uint16_t values[] = {255, 256, 0x1234, 0, 255, 256, 1, 0x1234, 256};
  for (const uint16_t value : values) EXPECT_GT(manager.addData(frameOf(value), 1), 0) << value;
  EXPECT_EQ((std::vector<uint64_t>{0, 1, 255, 256, 0x1234}), keysOf(manager));
  // The counts add up to the nine frames sent, so none is lost or recorded twice.
  const std::map<uint64_t, uint64_t> expected = {{0, 1}, {1, 1}, {255, 2}, {256, 3}, {0x1234, 2}};
  for (const auto& [value, count] : expected)
    EXPECT_EQ(count, manager.getDataGroups().at(value)->getCGBlock().getCycleCount()) << value;
}

TEST(SignalLoggingManager, RefusedMessagesAddNothing) {
  LogInstance writer("test", "sig");
  testsupport::LogCapture log;
  const auto message = multiplexedMessage();
  // The manager is bound to channel 1 and identifier 0x120 by this frame and the message
  // description.
  MDFMsgDGBlockManager_4_10 manager(canFrame(1, 0x120, {0, 0, 0, 0}), message.get(), &writer);
  const int64_t size = manager.getSize();
  struct Case {
    const char* name;
    CANExtTraceMessage frame;
    const char* logged;
  };
  // The first two frames each differ from the setup in one respect. The third passes the
  // identifier and channel check but has no byte 0 to read the switch from.
  const Case cases[] = {
      {"other identifier", canFrame(1, 0x121, {0, 0, 0, 0}), "Wrong trace message"},
      {"other channel", canFrame(0, 0x120, {0, 0, 0, 0}), "Wrong trace message"},
      {"no byte for the switch", canFrame(1, 0x120, {}), "Failed to read multiplexer value"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(0, manager.addData(c.frame, 1)) << c.name;
    // Looked up right after each call, since two of the cases log the same text.
    EXPECT_TRUE(log.takeHolding(std::string("MDFMsgDGBlockManager_4_10::addData] ") + c.logged)) << c.name;
  }
  // A refused frame leaves both the size and the set of groups as they were; in particular, an
  // unreadable switch does not fall back to group 0.
  EXPECT_EQ(size, manager.getSize());
  EXPECT_EQ(std::vector<uint64_t>{0}, keysOf(manager));

  // No database description: no groups, and every message finds none.
  MDFMsgDGBlockManager_4_10 empty(canFrame(1, 0x120, {}), static_cast<const CanDBMessage*>(nullptr), &writer);
  EXPECT_TRUE(log.takeHolding("MDFMsgDGBlockManager_4_10::setup] canDatabaseMessage nullptr"));
  EXPECT_FALSE(empty.hasDataGroups());
  EXPECT_EQ(0, empty.getSize());
  // Identifier and channel match the setup frame here, so the 0 comes from the missing group and
  // not from the source check.
  EXPECT_EQ(0, empty.addData(canFrame(1, 0x120, {0, 0, 0, 0}), 1));
  EXPECT_TRUE(log.takeHolding("MDFMsgDGBlockManager_4_10::addData] No default DG block"));
  MDFMsgDGBlockManager_4_10 noFrame(FlexRayExtTraceMessage(0, qdpFlexRayHeader_t(), FlexRayFrame()),
                                    static_cast<const FlexRayDBFrame*>(nullptr), &writer);
  EXPECT_TRUE(log.takeHolding("MDFMsgDGBlockManager_4_10::setup] flexRayDBFrame nullptr"));
  // The five bytes are a whole PDU with a short header: three bytes of identifier (1), one of
  // length (1) and one payload byte.
  MDFMsgDGBlockManager_4_10 noPdu(PduDataMessage(0, PHT_SHORT, kPduBusCan, 0, {0, 0, 1, 1, 0}), nullptr, &writer);
  EXPECT_TRUE(log.takeHolding("MDFMsgDGBlockManager_4_10::setup] databaseMessage nullptr"));
}

// A PDU with a long header: identifier and length, 32 bits each, most significant byte first.
std::vector<uint8_t> longPdu(uint32_t id, const std::vector<uint8_t>& payload) {
  // Identifier 0x42 with 300 payload bytes gives the header 00 00 00 42 00 00 01 2C.
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(id >> 24), static_cast<uint8_t>(id >> 16),
                                static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id),
                                static_cast<uint8_t>(payload.size() >> 24), static_cast<uint8_t>(payload.size() >> 16),
                                static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size())};
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

// A PDU may be longer than 255 bytes: its switch is read from the whole payload.
TEST(SignalLoggingManager, PduSwitchIsReadFromTheWholePayload) {
  LogInstance writer("test", "sig");
  testsupport::LogCapture log;
  EthernetDBPdu pdu;
  pdu.setPduId(0x42);
  pdu.setName("LongPdu");
  pdu.setLength(255);
  auto selector = makeSignal<EthernetDBSignal>("Sel", 8, DBSignal::kMultiplexerSwitch, 0);
  // The position counts bits from the start of the payload, without the header: 8 * 250 is the
  // first bit of byte 250.
  selector->addPositionField(std::make_unique<EthernetPduPositionField>(8 * 250, "LongPdu", "", 0x42));
  pdu.addSignal(selector);
  // 300 does not fit in eight bits: cut to a byte it would be 44, and byte 250 would seem to lie
  // beyond the end. The size is chosen so that such a cut shows as a failed switch read.
  std::vector<uint8_t> payload(300, 0);
  payload[250] = 5;
  const PduDataMessage first(0, PHT_LONG, kPduBusEthernet, 4, longPdu(0x42, payload));
  MDFMsgDGBlockManager_4_10 manager(first, &pdu, &writer);
  EXPECT_EQ(std::vector<uint64_t>{0}, keysOf(manager));
  EXPECT_GT(manager.addData(first, 1), 0);
  EXPECT_FALSE(log.contains("Failed to read multiplexer value"));
  EXPECT_EQ((std::vector<uint64_t>{0, 5}), keysOf(manager));
  EXPECT_EQ(1u, manager.getDataGroups().at(5)->getCGBlock().getCycleCount());

  // Other channel, other identifier, or a PDU handed to a bus-logging manager.
  EXPECT_EQ(0, manager.addData(PduDataMessage(0, PHT_LONG, kPduBusEthernet, 3, longPdu(0x42, payload)), 2));
  EXPECT_EQ(0, manager.addData(PduDataMessage(0, PHT_LONG, kPduBusEthernet, 4, longPdu(0x43, payload)), 2));
  // This manager is made from a CAN frame and a name, without a signal description, so it must
  // refuse a PDU even on its own channel 4.
  MDFMsgDGBlockManager_4_10 bus(canFrame(4, 1, {1}), std::string("Body"), &writer);
  EXPECT_EQ(0, bus.addData(first, 3));
  // One line for each of the three refused PDUs; the accepted one before them logged none.
  EXPECT_EQ(3u, log.count("MDFMsgDGBlockManager_4_10::addData] Wrong trace message"));
}

TEST(SignalLoggingManager, FlexRayFramesAreKnownByTheirSlot) {
  LogInstance writer("test", "sig");
  testsupport::LogCapture log;
  FlexRayDBFrame frame;
  frame.setSlotId(20);
  frame.setLength(4);
  frame.setName("Fr");
  auto value = makeSignal<FlexRayDBSignal>("Value", 16, DBSignal::kPlain, 0);
  // The position field names slot 20, the same slot as the frame description.
  value->addPositionField(std::make_unique<FlexRayPositionField>(0, "Fr", "", 0, 1, 20, 0, false, 0));
  frame.addSignal(value);
  const auto message = [](uint16_t slot, uint8_t channel) {
    const uint16_t words[2] = {0x1122, 0x3344};
    return FlexRayExtTraceMessage(0, qdpFlexRayHeader_t(qdpFlexRayHeader_t::FR_STATIC, channel, 0),
                                  FlexRayFrame(4, slot, 2, 0, 0, words, nullptr));
  };
  MDFMsgDGBlockManager_4_10 manager(message(20, 1), &frame, &writer);
  // The four payload bytes give the same record size as a CAN frame of that length: 8 + 4 + 1 =
  // 13.
  EXPECT_EQ(13, manager.addData(message(20, 1), 1));
  // Only the slot differs from the accepted frame, so the refusal rests on the slot alone.
  EXPECT_EQ(0, manager.addData(message(21, 1), 1));
  EXPECT_TRUE(log.takeHolding("MDFMsgDGBlockManager_4_10::addData] Wrong trace message"));
  EXPECT_EQ(std::vector<uint64_t>{0}, keysOf(manager));
  // The first entry of the channel list is the signal itself, not the time channel.
  EXPECT_EQ(std::vector<std::string>{"Value"},
            std::vector<std::string>{manager.getDataGroups().at(0)->getChannels().at(0)->getNameBlock()->getText()});
}

} // namespace siglogmanagertest
