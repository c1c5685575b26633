// Analog samples written as CAN frames through a DBC message: the frames' payloads are decoded
// by canmatrix from the same DBC file, which must give back the sample in the carrying signal
// and 0 in every other one; every step that cannot be taken gives no frame.

#include "conversion/text/AnalogToCANPseudoConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "busdb/CanDataBase.h"
#include "messages/MessageTestSupport.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace AnalogToCANPseudoConverterTest {

using msgtest::Bytes;

// Every message the tests need, written the way a DBC file lays them out. Start bits are the
// file's: the least significant bit of a little-endian (@1) signal, the most significant bit of
// a big-endian (@0) one, bit n being bit n mod 8 of byte n div 8.
const char* const kDbc = R"(VERSION ""

NS_ :

BS_:

BU_: Logger

BO_ 256 Example: 8 Logger
 SG_ Small : 0|16@1+ (1,0) [0|0] "" Logger
 SG_ AValue : 24|32@1+ (1,0) [0|0] "" Logger
 SG_ Value : 16|32@1+ (1,0) [0|0] "" Logger
 SG_ Tail : 56|8@1+ (1,0) [0|0] "" Logger

BO_ 257 IntelSigned: 8 Logger
 SG_ S : 8|32@1- (0.5,-10) [0|0] "V" Logger

BO_ 258 MotorolaUnsigned: 8 Logger
 SG_ U : 7|32@0+ (1,0) [0|0] "" Logger

BO_ 259 MotorolaSigned: 8 Logger
 SG_ S : 23|32@0- (0.001,0) [0|0] "V" Logger

BO_ 260 Wide: 8 Logger
 SG_ W : 15|40@0- (1,0) [0|0] "" Logger

BO_ 261 WideUnsigned: 8 Logger
 SG_ W : 8|48@1+ (1,0) [0|0] "" Logger

BO_ 262 Float: 8 Logger
 SG_ F : 32|32@1- (1,0) [0|0] "" Logger

BO_ 263 Double: 8 Logger
 SG_ D : 7|64@0- (1,0) [0|0] "" Logger

BO_ 2566844672 Ext: 8 Logger
 SG_ E : 0|32@1+ (1,0) [0|0] "" Logger

BO_ 264 Short: 4 Logger
 SG_ V : 0|32@1+ (2,1) [0|0] "" Logger

BO_ 272 Fd64: 64 Logger
 SG_ Lo : 0|16@1+ (1,0) [0|0] "" Logger
 SG_ V : 327|32@0- (1,0) [0|0] "" Logger

BO_ 273 Fd12: 12 Logger
 SG_ V : 64|32@1+ (1,0) [0|0] "" Logger

BO_ 288 Empty: 0 Logger

BO_ 289 Narrow: 8 Logger
 SG_ N : 0|31@1+ (1,0) [0|0] "" Logger
 SG_ M : 32|16@1+ (1,0) [0|0] "" Logger

BO_ 290 PastEnd: 8 Logger
 SG_ P : 40|32@1+ (1,0) [0|0] "" Logger

SIG_VALTYPE_ 262 F : 1;
SIG_VALTYPE_ 263 D : 2;
)";

constexpr uint32_t kExtendedMark = 0x80000000u;

// An analog record as a logger writes it: one 9-byte entry per (port, value).
std::unique_ptr<AnalogTraceMessage> analogRecord(uint64_t timeStamp,
                                                 const std::vector<std::pair<uint16_t, int32_t>>& entries) {
  if (entries.empty()) return std::make_unique<AnalogTraceMessage>(timeStamp);  // the file form has none
  Bytes payload;
  for (const auto& [port, value] : entries) {
    msgtest::append16(payload, port);
    msgtest::append8(payload, 0x01);  // no error, input
    msgtest::append32(payload, static_cast<uint32_t>(value));
    msgtest::append8(payload, 0xFD);  // 10^-3
    msgtest::append8(payload, 2);     // volt
  }
  const Bytes record = msgtest::buildRecord(MSGID_ANALOG, timeStamp, payload);
  auto message = AnalogTraceMessage::create(record.data(), record.size());
  EXPECT_NE(message, nullptr);
  return std::unique_ptr<AnalogTraceMessage>(static_cast<AnalogTraceMessage*>(message.release()));
}

AnalogToCANPseudoSettings settingsOf(const std::vector<AnalogPortSettings>& ports, bool on = true) {
  AnalogToCANPseudoSettings settings;
  settings.setAnalogToCANPseudoActive(on);
  for (const AnalogPortSettings& port : ports) EXPECT_TRUE(settings.addPortSettings(port));
  return settings;
}

std::string hex(const uint8_t* data, size_t size, const char* separator = "") {
  std::string text;
  char byte[3];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", data[i]);
    text += (i != 0 ? separator : "") + std::string(byte);
  }
  return text;
}

struct Decoded {
  std::string raw;  // as canmatrix prints it (%.17g)
  double phys;
};

class AnalogToCanFixture : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::writeFile(dbc(), kDbc); }
  std::string dbc() const { return dir_.file("analog.dbc"); }

  // canmatrix's reading of the frames through the DBC file: per frame index, each signal of its
  // message with its raw and physical value.
  std::map<int, std::map<std::string, Decoded>> decodeByPeer(const std::vector<const CANExtTraceMessage*>& frames) {
    std::string lines;
    for (size_t i = 0; i < frames.size(); ++i) {
      const CANExtTraceMessage& f = *frames[i];
      const bool extended = f.getFrameFormat() == CAN_FORMAT_EXTENDED || f.getFrameFormat() == CAN_FORMAT_FD_EXT;
      lines += std::to_string(i) + " " + std::to_string(f.getId()) + " " + (extended ? "1" : "0") + " " +
               hex(f.getData(), f.getDlc()) + "\n";
    }
    testsupport::writeFile(dir_.file("frames.txt"), lines);
    std::string output;
    const int status = testsupport::runPython(dir_,
                                              "'" + std::string(KRNX_DBCPEER_SCRIPT) + "' decode '" + dbc() + "' '" +
                                                  dir_.file("frames.txt") + "' '" + dir_.file("decoded.txt") + "'",
                                              &output);
    EXPECT_EQ(status, 0) << output;
    std::map<int, std::map<std::string, Decoded>> decoded;
    std::istringstream in(testsupport::readFile(dir_.file("decoded.txt")));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      int index = 0;
      std::string name, raw, phys;
      fields >> index >> name >> raw >> phys;
      decoded[index][name] = Decoded{raw.substr(4), std::stod(phys.substr(5))};
    }
    return decoded;
  }

  testsupport::TempDir dir_;
};

// ---- values through the DBC file, read back by canmatrix

struct ValueCase {
  const char* name;
  uint32_t canId;  // as the DBC file writes it (bit 31 for an extended identifier)
  int32_t value;
  uint8_t dataLength;
  int32_t frameFormat;
  std::map<std::string, Decoded> expected;  // every signal of the message
};

// One port per case, on channels 0, 1 and 2 in turn, all through the one DBC file.
std::vector<ValueCase> valueCases() {
  return {
      {"little-endian unsigned after a shorter signal",
       0x100, 0x01020304, 8, CAN_FORMAT_STANDARD,
       {{"Small", {"0", 0}}, {"AValue", {"66051", 66051}}, {"Value", {"16909060", 16909060}}, {"Tail", {"0", 0}}}},
      {"little-endian signed and scaled", 0x101, -123456, 8, CAN_FORMAT_STANDARD, {{"S", {"-123456", -61738}}}},
      {"big-endian unsigned takes the value's bits", 0x102, static_cast<int32_t>(0xDEADBEEFu), 8,
       CAN_FORMAT_STANDARD, {{"U", {"3735928559", 3735928559.0}}}},
      {"big-endian signed in the middle of the frame", 0x103, -2500, 8, CAN_FORMAT_STANDARD,
       {{"S", {"-2500", -2.5}}}},
      {"signed signal wider than the value keeps its sign", 0x104, -5, 8, CAN_FORMAT_STANDARD,
       {{"W", {"-5", -5}}}},
      {"unsigned signal wider than the value", 0x105, 0x7FFFFFFF, 8, CAN_FORMAT_STANDARD,
       {{"W", {"2147483647", 2147483647.0}}}},
      // A negative sample has no unsigned value: the signal gets its 32 bits as they are.
      {"negative value in an unsigned signal keeps its 32 bits", 0x105, -1, 8, CAN_FORMAT_STANDARD,
       {{"W", {"4294967295", 4294967295.0}}}},
      {"float of a negative value", 0x106, -2500, 8, CAN_FORMAT_STANDARD, {{"F", {"-2500", -2500}}}},
      {"float rounds to the nearest", 0x106, 16777217, 8, CAN_FORMAT_STANDARD,
       {{"F", {"16777216", 16777216.0}}}},
      {"double of a negative value", 0x107, -7, 8, CAN_FORMAT_STANDARD, {{"D", {"-7", -7}}}},
      {"double of the largest value", 0x107, 0x7FFFFFFF, 8, CAN_FORMAT_STANDARD,
       {{"D", {"2147483647", 2147483647.0}}}},
      {"extended identifier", 0x18FEF100u | kExtendedMark, 0x11223344, 8, CAN_FORMAT_EXTENDED,
       {{"E", {"287454020", 287454020.0}}}},
      {"four-byte message", 0x108, 1000, 4, CAN_FORMAT_STANDARD, {{"V", {"1000", 2001}}}},
      {"CAN FD frame of 64 bytes, big-endian signal in byte 40", 0x110, -42, 64, CAN_FORMAT_FD_STD,
       {{"Lo", {"0", 0}}, {"V", {"-42", -42}}}},
      {"CAN FD frame of 12 bytes, signal in bytes 8 to 11", 0x111, 0x0A0B0C0D, 12, CAN_FORMAT_FD_STD,
       {{"V", {"168496141", 168496141.0}}}},
  };
}

TEST_F(AnalogToCanFixture, ValuesReadBackByCanmatrix) {
  const std::vector<ValueCase> cases = valueCases();
  std::vector<AnalogPortSettings> ports;
  for (size_t i = 0; i < cases.size(); ++i)
    ports.emplace_back(true, uint8_t(i % 3), cases[i].canId, uint16_t(i), dbc());
  AnalogToCANPseudoConverter converter;
  testsupport::LogCapture log;
  converter.setSettings(settingsOf(ports));
  EXPECT_EQ(log.count("AnalogToCANPseudoConverter::addDatabase"), 0u);
  EXPECT_EQ(converter.getLoadedDatabaseCount(), 1u);

  std::vector<std::unique_ptr<CANExtTraceMessage>> frames;
  for (size_t i = 0; i < cases.size(); ++i) {
    const ValueCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const uint64_t timeStamp = 1'000'000 + i * 1000;
    auto frame = converter.convertAnalogMessage(*analogRecord(timeStamp, {{uint16_t(i), c.value}}));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getMessageId(), MSGID_CAN_EXT);
    EXPECT_EQ(frame->getTimeStamp(), timeStamp);
    EXPECT_EQ(frame->getChannel(), i % 3);
    EXPECT_EQ(frame->getCanMessageType(), CAN_FRAME_RX);
    EXPECT_EQ(frame->getState(), 0);
    EXPECT_EQ(frame->getFrameFormat(), c.frameFormat);
    EXPECT_EQ(frame->getId(), c.canId & ~kExtendedMark);
    EXPECT_EQ(frame->getDlc(), c.dataLength);
    frames.push_back(std::move(frame));
  }

  std::vector<const CANExtTraceMessage*> sent;
  for (const auto& frame : frames) sent.push_back(frame.get());
  const auto decoded = decodeByPeer(sent);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const auto found = decoded.find(int(i));
    ASSERT_NE(found, decoded.end());
    ASSERT_EQ(found->second.size(), cases[i].expected.size());
    for (const auto& [signal, value] : cases[i].expected) {
      SCOPED_TRACE(signal);
      const auto theirs = found->second.find(signal);
      ASSERT_NE(theirs, found->second.end());
      EXPECT_EQ(theirs->second.raw, value.raw);
      EXPECT_NEAR(theirs->second.phys, value.phys, 1e-9 * std::max(1.0, std::fabs(value.phys)));
    }
  }
}

// A 32-bit little-endian signal at bit 16, the first one of 32 bits or more, carries the value
// bytes 01 02 03 04 as a standard data frame on the port's channel.
TEST_F(AnalogToCanFixture, ValueBytesInPlaceOfTheSignal) {
  AnalogToCANPseudoConverter converter;
  converter.setSettings(settingsOf({{true, 2, 0x100, 0, dbc()}}));
  const Bytes record = msgtest::buildRecord(MSGID_ANALOG, 77, {0x00, 0x00, 0x01, 0x01, 0x02, 0x03, 0x04, 0x00, 0x01});
  const auto analog = AnalogTraceMessage::create(record.data(), record.size());
  ASSERT_NE(analog, nullptr);
  const auto frame = converter.convertAnalogMessage(static_cast<const AnalogTraceMessage&>(*analog));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(hex(frame->getData(), frame->getDlc(), " "), "00 00 04 03 02 01 00 00");
  EXPECT_EQ(frame->getId(), 0x100u);
  EXPECT_EQ(frame->getChannel(), 2);
  EXPECT_EQ(frame->getFrameFormat(), CAN_FORMAT_STANDARD);
  EXPECT_EQ(frame->getTimeStamp(), 77u);
}

// ---- every step that cannot be taken gives no frame

struct NoFrameCase {
  const char* name;
  std::vector<std::pair<uint16_t, int32_t>> entries;
};

TEST_F(AnalogToCanFixture, NoFrameWhenAStepFails) {
  // Port 0 works; the others each lack one thing.
  const std::string missing = dir_.file("missing.dbc");
  AnalogToCANPseudoConverter converter;
  converter.setSettings(settingsOf({
      {true, 0, 0x100, 0, dbc()},
      {false, 0, 0x100, 1, dbc()},                      // inactive
      {true, 7, 0x100, 2, missing},                     // its channel has no database
      {true, 0, 0x7FF, 3, dbc()},                       // no such message
      {true, 0, 0x18FEF100u, 4, dbc()},                 // the extended message without its mark
      {true, 0, 0x120, 5, dbc()},                       // data length 0
      {true, 0, 0x121, 6, dbc()},                       // only signals of 31 bits and less
      {true, 0, 0x8000'0100u, 7, dbc()},                // a standard message asked for as extended
      {true, 0, 0x122, 8, dbc()},                       // its signal runs past the frame
  }));
  ASSERT_NE(converter.convertAnalogMessage(*analogRecord(1, {{0, 5}})), nullptr);

  const std::vector<NoFrameCase> cases = {
      {"record without entries", {}},
      {"port without settings", {{9, 5}}},
      {"inactive port", {{1, 5}}},
      {"channel without database", {{2, 5}}},
      {"identifier not in the database", {{3, 5}}},
      {"extended identifier without its mark", {{4, 5}}},
      {"message without data", {{5, 5}}},
      {"no signal of 32 bits", {{6, 5}}},
      {"standard identifier with the extended mark", {{7, 5}}},
      {"signal past the end of the frame", {{8, 5}}},
      {"only the first entry counts", {{9, 5}, {0, 5}}},
  };
  for (const NoFrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(converter.convertAnalogMessage(*analogRecord(1, c.entries)), nullptr);
  }
  // Later entries of a record are ignored, whatever they hold.
  EXPECT_NE(converter.convertAnalogMessage(*analogRecord(1, {{0, 5}, {9, 5}})), nullptr);
}

// ---- databases: loaded once per path, kept for the converter's life

TEST_F(AnalogToCanFixture, PortsNamingOneFileShareItsDatabase) {
  AnalogToCANPseudoConverter converter;
  converter.setSettings(settingsOf({{true, 1, 0x100, 0, dbc()}, {true, 2, 0x101, 1, dbc()}}));
  EXPECT_EQ(converter.getLoadedDatabaseCount(), 1u);
  ASSERT_NE(converter.getChannelDatabase(1), nullptr);
  EXPECT_EQ(converter.getChannelDatabase(1), converter.getChannelDatabase(2));
  EXPECT_EQ(converter.getChannelDatabase(0), nullptr);
}

// A file changed or removed on disk is not read again: frames keep the layout first loaded.
TEST_F(AnalogToCanFixture, DatabaseIsNotReloaded) {
  AnalogToCANPseudoConverter converter;
  const AnalogToCANPseudoSettings settings = settingsOf({{true, 0, 0x100, 0, dbc()}});
  converter.setSettings(settings);
  testsupport::writeFile(dbc(), "BO_ 256 Example: 4 Logger\n SG_ Value : 0|32@1+ (1,0) [0|0] \"\" Logger\n");
  converter.setSettings(settings);
  ASSERT_TRUE(converter.addDatabase(dbc(), 3));
  std::filesystem::remove(dbc());
  converter.setSettings(settings);
  EXPECT_EQ(converter.getLoadedDatabaseCount(), 1u);
  EXPECT_EQ(converter.getChannelDatabase(3), converter.getChannelDatabase(0));
  const auto frame = converter.convertAnalogMessage(*analogRecord(1, {{0, 0x01020304}}));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(hex(frame->getData(), frame->getDlc(), " "), "00 00 04 03 02 01 00 00");
}

// Files that give no database leave the channel as it was and say which file failed.
TEST_F(AnalogToCanFixture, UnloadableFileLeavesTheChannel) {
  std::filesystem::create_directory(dir_.file("folder.dbc"));
  testsupport::writeFile(dir_.file("notes.txt"), kDbc);
  AnalogToCANPseudoConverter converter;
  ASSERT_TRUE(converter.addDatabase(dbc(), 3));
  const CanDataBase* loaded = converter.getChannelDatabase(3);
  for (const std::string& path :
       {dir_.file("missing.dbc"), dir_.file("folder.dbc"), dir_.file("notes.txt"), std::string()}) {
    SCOPED_TRACE(path);
    testsupport::LogCapture log;
    EXPECT_FALSE(converter.addDatabase(path, 3));
    EXPECT_EQ(converter.getChannelDatabase(3), loaded);
    EXPECT_EQ(log.count("AnalogToCANPseudoConverter::addDatabase"), 1u);
    EXPECT_TRUE(log.contains("\"" + path + "\"")) << testing::PrintToString(log.lines());
  }
  EXPECT_FALSE(converter.addDatabase(dir_.file("missing.dbc"), 4));
  EXPECT_EQ(converter.getChannelDatabase(4), nullptr);
  EXPECT_EQ(converter.getLoadedDatabaseCount(), 1u);
}

// Ports are taken in ascending order: of two ports on one channel, the higher one's file is the
// channel's database, and the lower port's message has to be found there.
TEST_F(AnalogToCanFixture, HigherPortsFileServesTheChannel) {
  const std::string other = dir_.file("other.dbc");
  testsupport::writeFile(other, "BO_ 512 Other: 8 Logger\n SG_ O : 0|32@1+ (1,0) [0|0] \"\" Logger\n");
  AnalogToCANPseudoConverter converter;
  converter.setSettings(settingsOf({{true, 4, 0x100, 1, dbc()}, {true, 4, 0x200, 2, other}}));
  EXPECT_EQ(converter.getLoadedDatabaseCount(), 2u);
  EXPECT_EQ(converter.convertAnalogMessage(*analogRecord(1, {{1, 5}})), nullptr);
  EXPECT_NE(converter.convertAnalogMessage(*analogRecord(1, {{2, 5}})), nullptr);

  // A later call can point the channel back; nothing loaded before is dropped.
  ASSERT_TRUE(converter.addDatabase(dbc(), 4));
  EXPECT_NE(converter.convertAnalogMessage(*analogRecord(1, {{1, 5}})), nullptr);
  EXPECT_EQ(converter.getLoadedDatabaseCount(), 2u);
}

// The switch decides what the settings load; frames only need an active port and a database.
TEST_F(AnalogToCanFixture, SwitchGovernsLoadingOnly) {
  AnalogToCANPseudoConverter converter;
  converter.setSettings(settingsOf({{true, 0, 0x100, 0, dbc()}}, false));
  EXPECT_EQ(converter.getLoadedDatabaseCount(), 0u);
  EXPECT_EQ(converter.convertAnalogMessage(*analogRecord(1, {{0, 5}})), nullptr);

  converter.setSettings(settingsOf({{true, 0, 0x100, 0, dbc()}}, true));
  EXPECT_NE(converter.convertAnalogMessage(*analogRecord(1, {{0, 5}})), nullptr);
  converter.setSettings(settingsOf({{true, 0, 0x100, 0, dbc()}}, false));
  EXPECT_NE(converter.convertAnalogMessage(*analogRecord(1, {{0, 5}})), nullptr);
  converter.setSettings(settingsOf({}, true));
  EXPECT_EQ(converter.convertAnalogMessage(*analogRecord(1, {{0, 5}})), nullptr);
  EXPECT_EQ(converter.getLoadedDatabaseCount(), 1u);
}

}  // namespace AnalogToCANPseudoConverterTest
