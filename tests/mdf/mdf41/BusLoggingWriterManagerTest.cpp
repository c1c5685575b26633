// The data-group manager of one bus-logging source: each record kind goes to its own group,
// made on first use under its key; the groups of a channel come out in key order; messages of
// another source or of a kind no group takes are refused with a log line and add nothing.
#include "BusLoggingCanFile.h"

#include "support/LogCapture.h"

#include "common/LogInstance.h"
#include "mdf/mdf41/MDFMsgDGBlockManager_4_10.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"
#include "messages/system/MarkerMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mdf41managertest {

using Manager = MDFMsgDGBlockManager_4_10;
using buslogtest::analogSample;
using buslogtest::digitalSample;

// A record kind no CAN group takes (only a damaged record could hold it).
constexpr int32_t kNoCanKind = 4;

// The data pointer comes from a local vector, so the payload is valid while the message is built.
// Error frames are given identifier 0, and the callers pass length 0 for them, which leaves the
// vector empty.
CANExtTraceMessage canRecord(uint8_t channel, int32_t kind, int32_t format, uint8_t length = 8) {
  const std::vector<uint8_t> data(length, 0x5A);
  return CANExtTraceMessage(0, channel, kind, 0, format, length, kind == CAN_FRAME_ERROR ? 0 : 0x123, data.data());
}

// Picks how linRecord departs from a good frame. Each value changes one thing, so the group a
// record lands in can be traced to that one difference.
enum class Lin { Frame, WakeUp, ReceptionError, NoResponse, ChecksumError };

// Frame 0x21 (identifier byte 0x61 with its parity bits), data 1 2 and their classic checksum.
LINTraceMessage linRecord(uint8_t channel, Lin kind = Lin::Frame) {
  // A wake-up has no identifier, data or checksum, so it is built with the shorter constructor and
  // returns before any bytes are prepared.
  if (kind == Lin::WakeUp) return LINTraceMessage(0, channel, 0, 52, 100);
  // The checksum travels as the last byte. Classic means the inverted sum of the data bytes alone:
  // 1 + 2 = 3, and 0xFF - 3 = 0xFC.
  std::vector<uint8_t> bytes = {1, 2, 0xFC};
  if (kind == Lin::NoResponse) bytes.clear();
  // One more than the right 0xFC, so the data stays the same and just the checksum check fails.
  if (kind == Lin::ChecksumError) bytes.back() = 0xFD;
  const uint8_t status = kind == Lin::ReceptionError ? 0x40 : 0;  // identifier timeout
  return LINTraceMessage(0, channel, status, 52, 4000, 700, 50, 2000, 0x61, bytes.data(), bytes.size());
}

// Kind and indicators together decide the group. In the routing case below, indicators 4 on a
// static or dynamic frame count as a data frame and 0 as a null frame, while symbols and invalid
// frames are grouped by their kind whatever the indicators say.
FlexRayExtTraceMessage flexRayRecord(uint8_t kind, uint8_t channelByte, uint8_t indicators) {
  const std::vector<uint16_t> words = {0x1234};
  const FlexRayFrame frame(indicators, 7, 1, 0x55, 3, words.data(), nullptr);
  return FlexRayExtTraceMessage(0, qdpFlexRayHeader_t(kind, channelByte, 0), frame);
}

// Byte i holds i modulo 256, so a frame of 60 bytes runs from 0 to 59.
std::vector<uint8_t> ethernetFrame(std::size_t length) {
  std::vector<uint8_t> frame(length);
  for (std::size_t i = 0; i < length; ++i) frame[i] = static_cast<uint8_t>(i);
  return frame;
}

// The keys of the manager's groups in map order, each with its record count.
std::string groupsOf(const Manager& manager) {
  // Keys are unsigned in the map but are printed signed: the greatest unsigned value reads as -1.
  // Negative keys keep their order under the cast, so -3 comes before -2 and -1. Each entry ends
  // in a space, which the expected strings must include.
  std::string text;
  for (const auto& [key, group] : manager.getDataGroups()) {
    text += std::to_string(static_cast<int64_t>(key)) + ":" + std::to_string(group->getCGBlock().getCycleCount()) + " ";
  }
  return text;
}

// The sizes of the groups: what the manager's count must equal.
int64_t sumOfGroups(const Manager& manager) {
  int64_t sum = 0;
  for (const auto& [key, group] : manager.getDataGroups()) sum += static_cast<int64_t>(group->getSize());
  return sum;
}

// One manager and its input. The record that make hands to the constructor only sets the manager
// up and is not counted, so the counts in groups come from feed alone.
struct RoutingCase {
  const char* name;
  std::function<std::unique_ptr<Manager>(const LogInstance*)> make;
  std::function<void(Manager&)> feed;
  std::string groups;  // key:records, in the order the groups are written
};

// Builds a manager per case, feeds it, then compares keys and record counts as one string. A
// record in the wrong group, a missing group or a changed order all show up in that comparison.
TEST(MDF41ManagerRouting, EachRecordKindGoesToItsGroupAndGroupsComeOutInKeyOrder) {
  const LogInstance writer("writer", "bus");
  const std::vector<RoutingCase> cases = {
      {"CAN error frame first, then classic and FD frames",
       [](const LogInstance* p) { return std::make_unique<Manager>(canRecord(1, CAN_FRAME_ERROR, 0, 0), "Body", p); },
       [](Manager& m) {
         // The constructor already made the error group from the same kind of record, yet the
         // expected count is 1: this call is the first one stored. The other six records split
         // evenly, three FD frames under -2 and three classic ones under -1.
         m.addData(canRecord(1, CAN_FRAME_ERROR, 0, 0), 1);
         m.addData(canRecord(1, CAN_FRAME_RX, CAN_FORMAT_STANDARD), 2);
         m.addData(canRecord(1, CAN_FRAME_TX, CAN_FORMAT_EXTENDED), 3);
         m.addData(canRecord(1, CAN_FRAME_RX, CAN_FORMAT_FD_EXT, 64), 4);
         m.addData(canRecord(1, CAN_FRAME_TX, CAN_FORMAT_FD_STD, 12), 5);
         // Transmit requests are data frames too, told apart by their direction.
         m.addData(canRecord(1, CAN_FRAME_TXRQ, CAN_FORMAT_STANDARD), 6);
         m.addData(canRecord(1, CAN_FRAME_TXRQ, CAN_FORMAT_FD_STD, 12), 7);
       },
       "-3:1 -2:3 -1:3 "},
      // A header without response, a checksum error and a reception error each have their
      // group; so does an identifier byte without its parity bits.
      {"LIN frames, wake-ups and errors",
       [](const LogInstance* p) { return std::make_unique<Manager>(linRecord(2), "Seat", p); },
       [](Manager& m) {
         // Seven records go in and the expected counts 1 + 1 + 2 + 1 + 2 add up to seven, so none
         // may be dropped. The two good frames are separated by a wake-up to show that a group is
         // found again after another was used.
         m.addData(linRecord(2), 1);
         m.addData(linRecord(2, Lin::WakeUp), 2);
         m.addData(linRecord(2), 3);
         m.addData(linRecord(2, Lin::ReceptionError), 4);
         m.addData(linRecord(2, Lin::NoResponse), 5);
         m.addData(linRecord(2, Lin::ChecksumError), 6);
         // The same data and valid checksum as a good frame, so the identifier byte 0x21 in place
         // of 0x61 is the one thing that differs.
         const uint8_t bytes[] = {1, 2, 0xFC};
         m.addData(LINTraceMessage(0, 2, 0, 52, 4000, 700, 50, 2000, 0x21, bytes, sizeof bytes), 7);
       },
       "-15:1 -14:1 -8:2 -7:1 -6:2 "},
      {"FlexRay symbols, error, null and data frames",
       [](const LogInstance* p) {
         return std::make_unique<Manager>(flexRayRecord(qdpFlexRayHeader_t::FR_STATIC, 3, 4), "Chassis", p);
       },
       [](Manager& m) {
         m.addData(flexRayRecord(qdpFlexRayHeader_t::FR_STATIC, 3, 4), 1);
         m.addData(flexRayRecord(qdpFlexRayHeader_t::FR_DYNAMIC, 3, 0), 2);
         // The indicators match those of the data frame above, so it is the invalid kind that
         // sends this record to the error group.
         m.addData(flexRayRecord(qdpFlexRayHeader_t::FR_INVALID, 3, 4), 3);
         // Indicators 0 would mean a null frame for a static or dynamic kind. Both symbols must
         // still share the symbol group, which gives -13:2.
         m.addData(flexRayRecord(qdpFlexRayHeader_t::FR_WUS, 3, 0), 4);
         m.addData(flexRayRecord(qdpFlexRayHeader_t::FR_MTS, 3, 0), 5);
         m.addData(flexRayRecord(qdpFlexRayHeader_t::FR_DYNAMIC, 3, 4), 6);
       },
       "-13:2 -12:1 -11:1 -10:2 "},
      {"Ethernet spy frames, received and sent",
       [](const LogInstance* p) {
         const auto frame = ethernetFrame(60);
         return std::make_unique<Manager>(
             EthernetTraceMessage_RX(0, 4, ETHPROTO_SPYMODE, frame.data(), frame.data() + frame.size()), "Backbone", p);
       },
       [](Manager& m) {
         const auto frame = ethernetFrame(60);
         m.addData(EthernetTraceMessage_RX(0, 4, ETHPROTO_SPYMODE, frame.data(), frame.data() + frame.size()), 1);
         // Sent rather than received, and with another protocol value than the setup record, but
         // still expected in the same group, hence -9:2.
         m.addData(EthernetTraceMessage_TX(0, 4, ETHPROTO_MII, frame.data(), frame.data() + frame.size()), 2);
       },
       "-9:2 "},
      {"MII frames",
       [](const LogInstance* p) {
         const auto frame = ethernetFrame(20);
         return std::make_unique<Manager>(MIITraceMessage(0, 0, 1, MIITraceMessage::MII_Standard, 0, 0, 0,
                                                          frame.data(), frame.data() + frame.size()),
                                          "Mii", p);
       },
       [](Manager& m) {
         const auto frame = ethernetFrame(20);
         m.addData(MIITraceMessage(0, 0, 1, MIITraceMessage::MII_Standard, 0, 0, 0, frame.data(),
                                   frame.data() + frame.size()),
                   1);
       },
       "-9:1 "},
      {"analog samples of a port above 255",
       [](const LogInstance* p) { return std::make_unique<Manager>(analogSample(0, 258, 42), "Supply", p); },
       [](Manager& m) {
         // 258 is 0x102 and would become port 2 if cut to eight bits. Both samples must be
         // accepted as coming from the port the manager was set up with.
         m.addData(analogSample(0, 258, 42), 1);
         m.addData(analogSample(0, 258, 42), 2);
       },
       "-4:2 "},
      {"digital samples of a port above 255",
       [](const LogInstance* p) { return std::make_unique<Manager>(digitalSample(0, 256, 0x00FF, 0x0011), "Switches", p); },
       [](Manager& m) { m.addData(digitalSample(0, 256, 0x00FF, 0x0011), 1); },
       "-5:1 "},
  };
  for (const RoutingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Must exist before the manager is made, so that a complaint logged during setup is caught as
    // well as one from feeding.
    testsupport::LogCapture log;
    std::unique_ptr<Manager> manager = c.make(&writer);
    EXPECT_FALSE(manager->isSignalLogging());
    EXPECT_EQ(manager->getLogInstanceName(), "writer");
    c.feed(*manager);
    EXPECT_EQ(groupsOf(*manager), c.groups);
    // The manager's size has to grow with each group made on the way and each record, so it is
    // checked against the groups after all the input is in.
    EXPECT_EQ(manager->getSize(), sumOfGroups(*manager));
    EXPECT_EQ(log.take(), std::vector<std::string>{});
  }
}

// Follows the return value of addData, which is the number of bytes the manager grew by: the
// record alone when its group exists, or the whole new group with its first record when it does
// not.
TEST(MDF41ManagerRouting, AddDataCountsTheGroupItMakesAndTheRecord) {
  const LogInstance writer;
  Manager manager(canRecord(0, CAN_FRAME_ERROR, 0, 0), "Body", &writer);
  // Setup has already made the error-frame group, so the size is above zero before any record is
  // added.
  const int64_t atSetup = manager.getSize();
  ASSERT_GT(atSetup, 0);

  const int64_t first = manager.addData(canRecord(0, CAN_FRAME_ERROR, 0, 0), 10);
  EXPECT_EQ(first, 9);  // the error-frame record
  const int64_t withGroup = manager.addData(canRecord(0, CAN_FRAME_RX, CAN_FORMAT_STANDARD), 20);
  const auto& dataFrames = manager.getDataGroups().at(static_cast<uint64_t>(Manager::kCanDataFrames));
  // Compare before the next frame is added: the group grows with each record, and its size equals
  // the returned value only while it holds just this first one.
  EXPECT_EQ(withGroup, static_cast<int64_t>(dataFrames->getSize()));
  EXPECT_GT(withGroup, 24);
  EXPECT_EQ(manager.addData(canRecord(0, CAN_FRAME_RX, CAN_FORMAT_STANDARD), 30), 24);
  // A CAN FD frame: the record and its 32-bit length and payload in the signal data.
  const int64_t fd = manager.addData(canRecord(0, CAN_FRAME_RX, CAN_FORMAT_FD_STD, 20), 40);
  const auto& fdFrames = manager.getDataGroups().at(static_cast<uint64_t>(Manager::kCanFdFrames));
  EXPECT_EQ(fd, static_cast<int64_t>(fdFrames->getSize()));
  // Each call's return value is added to the size at setup, with 24 for the second classic frame.
  // Any byte counted twice or left out would break the sum.
  EXPECT_EQ(manager.getSize(), atSetup + first + withGroup + 24 + fd);
  EXPECT_EQ(manager.getSize(), sumOfGroups(manager));
}

struct RefusalCase {
  const char* name;
  std::function<int64_t()> add;
  const char* logged;
};

// Every refusal must return 0, leave the sizes alone and log exactly one error line that names
// addData and the reason.
TEST(MDF41ManagerRouting, MessagesOfAnotherSourceOrKindAreRefusedAndAddNothing) {
  const LogInstance writer;
  const auto frame = ethernetFrame(60);
  Manager can(canRecord(2, CAN_FRAME_RX, CAN_FORMAT_STANDARD), "Body", &writer);
  Manager ethernet(EthernetTraceMessage_RX(0, 4, ETHPROTO_SPYMODE, frame.data(), frame.data() + frame.size()), "Bb",
                   &writer);
  Manager flexRay(flexRayRecord(qdpFlexRayHeader_t::FR_STATIC, 3, 4), "Chassis", &writer);
  // Port 3 is paired with a sample from port 259 below. 259 is 256 + 3, so the two share their low
  // byte and a comparison of eight bits would wrongly accept it.
  Manager analog(analogSample(0, 3, 42), "Supply", &writer);
  Manager lin(linRecord(1), "Seat", &writer);
  // The lambdas capture by reference and run later in the loop, so the managers and the frame
  // bytes are declared before this list and outlive it.
  const std::vector<RefusalCase> cases = {
      {"CAN frame of another channel", [&]() { return can.addData(canRecord(3, CAN_FRAME_RX, 0), 1); },
       "Wrong trace message"},
      {"CAN record of no known kind", [&]() { return can.addData(canRecord(2, kNoCanKind, 0), 1); },
       "Unsupported frame type: "},
      {"Ethernet record captured raw",
       [&]() {
         // The channel matches the manager's, so the protocol value alone must cause the refusal.
         return ethernet.addData(EthernetTraceMessage_RX(0, 4, ETHPROTO_RUVIREVI, frame.data(),
                                                         frame.data() + frame.size()),
                                 1);
       },
       "Wrong trace message"},
      {"Ethernet record of another channel",
       [&]() {
         return ethernet.addData(
             EthernetTraceMessage_RX(0, 5, ETHPROTO_SPYMODE, frame.data(), frame.data() + frame.size()), 1);
       },
       "Wrong trace message"},
      {"FlexRay record of the other FlexRay channel",
       [&]() { return flexRay.addData(flexRayRecord(qdpFlexRayHeader_t::FR_STATIC, 2, 4), 1); },
       "Wrong trace message"},
      {"analog sample of another port",
       [&]() { return analog.addData(analogSample(0, 259, 42), 1); }, "Wrong trace message"},
      {"LIN record of another channel", [&]() { return lin.addData(linRecord(0), 1); },
       "Wrong trace message"},
  };
  testsupport::LogCapture log;
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Adds up all five managers, so growth in one that the case does not address is noticed too.
    const int64_t sizes = can.getSize() + ethernet.getSize() + flexRay.getSize() + analog.getSize() + lin.getSize();
    EXPECT_EQ(c.add(), 0);
    EXPECT_EQ(can.getSize() + ethernet.getSize() + flexRay.getSize() + analog.getSize() + lin.getSize(), sizes);
    // Taking the lines also empties the capture, so each case sees its own line and not those of
    // earlier cases.
    const std::vector<std::string> lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[ERROR]"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("MDFMsgDGBlockManager_4_10::addData"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
  }
  // The group made at setup remains with zero records: neither the setup record nor a refused one
  // is counted.
  EXPECT_EQ(groupsOf(can), "-1:0 ");
  EXPECT_EQ(groupsOf(ethernet), "-9:0 ");
}

// An unknown kind at setup is logged but does not make the manager unusable: it starts with no
// groups and size 0, and a later data frame still gets its group.
TEST(MDF41ManagerRouting, ARecordOfNoKnownKindFirstLeavesNoGroupUntilADataFrameComes) {
  testsupport::LogCapture log;
  const LogInstance writer;
  Manager manager(canRecord(0, kNoCanKind, 0), "Body", &writer);
  EXPECT_FALSE(manager.hasDataGroups());
  EXPECT_EQ(manager.getSize(), 0);
  EXPECT_EQ(manager.addData(canRecord(0, kNoCanKind, 0), 1), 0);
  const std::vector<std::string> lines = log.take();
  // One line from the constructor and one from addData, in that order. The assertion stops the
  // test here because both entries are indexed next.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("MDFMsgDGBlockManager_4_10::setup] Unsupported frame type: "), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("MDFMsgDGBlockManager_4_10::addData] Unsupported frame type: "), std::string::npos)
      << lines[1];
  // More than the 24 bytes of a record, because this call also makes the group.
  EXPECT_GT(manager.addData(canRecord(0, CAN_FRAME_RX, 0), 2), 24);
  EXPECT_EQ(groupsOf(manager), "-1:1 ");
}

TEST(MDF41ManagerRouting, OnlyTheGroupWithTheGreatestKeyIsMarkedLast) {
  const LogInstance writer;
  Manager manager(canRecord(0, CAN_FRAME_ERROR, 0, 0), "Body", &writer);
  manager.addData(canRecord(0, CAN_FRAME_RX, 0), 1);
  // Set after both groups exist. The error frames have key -3 and the data frames -1, so the data
  // frames are written last and must carry the mark.
  manager.setLastDGBlock(true);
  const auto& groups = manager.getDataGroups();
  EXPECT_FALSE(groups.at(static_cast<uint64_t>(Manager::kCanErrorFrames))->isLastDGBlock());
  EXPECT_TRUE(groups.at(static_cast<uint64_t>(Manager::kCanDataFrames))->isLastDGBlock());
  manager.setLastDGBlock(false);
  EXPECT_FALSE(groups.at(static_cast<uint64_t>(Manager::kCanDataFrames))->isLastDGBlock());

  Manager empty(canRecord(0, kNoCanKind, 0), "Body", &writer);
  empty.setLastDGBlock(true);  // nothing to mark
  EXPECT_FALSE(empty.hasDataGroups());
}

TEST(MDF41ManagerKeys, ManagerKeyPacksChannelBusTypeAndIdentifier) {
  // The bus type fills the top byte, the channel the next one, and the identifier the low bits:
  // type 2, channel 1 and 0x123 give 0x02, 0x01, then 0x123.
  EXPECT_EQ(Manager::createManagerKey(1, 2, 0x123), 0x0201000000000123ull);
  // The identifier has bit 31 set. It must be widened without sign extension, or ones would spread
  // over the channel and type bytes.
  EXPECT_EQ(Manager::createManagerKey(4, 0xFF, 0x80000001u), 0xFF04000080000001ull);
  EXPECT_EQ(Manager::getDefaultDGKey(canRecord(0, CAN_FRAME_TXRQ, 0)), Manager::kCanDataFrames);
  // 0 stands for no group. It cannot be confused with the group keys used in these tests, which
  // are all negative.
  EXPECT_EQ(Manager::getDefaultDGKey(canRecord(0, kNoCanKind, 0)), 0);
  EXPECT_EQ(Manager::getDefaultDGKey(MarkerMessage(1, 0)), 0);
}

}  // namespace mdf41managertest
