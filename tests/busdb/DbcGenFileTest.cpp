#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "busdb/DBCGenerator.h"
#include "busdb/DbcGenModel.h"
#include "busdb/DbcGenTestSupport.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace dbcgenfiletest {

using dbcgentest::captureConsole;
using dbcgentest::Console;
using dbcgentest::MessageSpec;
using dbcgentest::SignalSpec;

// The head every file starts with, up to and including "BU_: ", with LF line ends.
const std::string kHead =
    "VERSION \"\"\n\n\nNS_ :\n\tNS_DESC_\n\tCM_\n\tBA_DEF_\n\tBA_\n\tVAL_\n\tCAT_DEF_\n\tCAT_\n\tFILTER\n"
    "\tBA_DEF_DEF_\n\tEV_DATA_\n\tENVVAR_DATA_\n\tSGTYPE_\n\tSGTYPE_VAL_\n\tBA_DEF_SGTYPE_\n\tBA_SGTYPE_\n"
    "\tSIG_TYPE_REF_\n\tVAL_TABLE_\n\tSIG_GROUP_\n\tSIG_VALTYPE_\n\tSIGTYPE_VALTYPE_\n\tBO_TX_BU_\n"
    "\tBA_DEF_REL_\n\tBA_REL_\n\tBA_DEF_DEF_REL_\n\tBU_SG_REL_\n\tBU_EV_REL_\n\tBU_BO_REL_\n\nBS_:\n\nBU_: ";

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The command and data messages of a measurement set-up, handed in data message first.
std::vector<MessageSpec> demoMessages() {
  MessageSpec dto{0x701, "DTO_Demo", 8, "", "", {}};
  SignalSpec pid{"PID"};
  pid.multiplexType = 1;
  SignalSpec ratio{"Ratio", 8, 32};
  ratio.valueType = 2;
  ratio.multiplexType = 2;
  ratio.multiplexValue = 1;
  SignalSpec speed{"Speed", 40, 16};
  speed.factor = 0.01;
  speed.maximum = 655.35;
  speed.unit = "km/h";
  speed.multiplexType = 2;
  speed.multiplexValue = 2;
  dto.signals = {pid, ratio, speed};

  MessageSpec cro{0x700, "CRO_Demo", 8, "", "Command Receive Object", {}};
  SignalSpec cmd{"CMD"};
  cmd.comment = "command code";
  cmd.values = {{255, "CONNECT"}, {254, "DISCONNECT"}};
  SignalSpec ctr{"CTR", 8, 8};
  ctr.comment = "command counter";
  cro.signals = {cmd, ctr};
  return {dto, cro};
}

TEST(DbcGenFileTest, MeasurementSetUpFileByteForByte) {
  testsupport::TempDir dir;
  DBCGenerator generator;
  ASSERT_TRUE(dbcgentest::fillGenerator(generator, demoMessages()));
  const std::string path = dir.file("demo.dbc");
  ASSERT_TRUE(generator.createFile(path));
  const std::string expected = crlf(kHead +
                                    "\n\n"
                                    "BO_ 1792 CRO_Demo: 8 Vector__XXX\n"
                                    " SG_ CTR : 8|8@1+ (1,0) [0|0] \"\" Vector__XXX\n"
                                    " SG_ CMD : 0|8@1+ (1,0) [0|0] \"\" Vector__XXX\n"
                                    "\n"
                                    "BO_ 1793 DTO_Demo: 8 Vector__XXX\n"
                                    " SG_ Speed m2 : 40|16@1+ (0.01,0) [0|655.35] \"km/h\" Vector__XXX\n"
                                    " SG_ Ratio m1 : 8|32@1+ (1,0) [0|0] \"\" Vector__XXX\n"
                                    " SG_ PID M : 0|8@1+ (1,0) [0|0] \"\" Vector__XXX\n"
                                    "\n"
                                    "\n\n"
                                    "CM_ BO_ 1792 \"Command Receive Object\";\n"
                                    "CM_ SG_ 1792 CTR \"command counter\";\n"
                                    "CM_ SG_ 1792 CMD \"command code\";\n"
                                    "VAL_ 1792 CMD 254 \"DISCONNECT\" 255 \"CONNECT\";\n"
                                    "SIG_VALTYPE_ 1793 Ratio : 1;\n");
  EXPECT_EQ(testsupport::readFile(path), expected);
}

TEST(DbcGenFileTest, EmptyGeneratorWritesHeadAndEmptyNodeList) {
  testsupport::TempDir dir;
  DBCGenerator generator;
  ASSERT_TRUE(generator.createFile(dir.file("empty.dbc")));
  EXPECT_EQ(testsupport::readFile(dir.file("empty.dbc")), crlf(kHead + "\n\n\n\n"));
}

// Nodes come in first-seen order of senders and receivers; the first file takes the order the
// messages were added in, later files the ID order the first one sorted them into. Each call
// writes the file anew, not after what an earlier call assembled.
TEST(DbcGenFileTest, NodeOrderAndRepeatedFiles) {
  MessageSpec late{0x20, "Late", 1, "Beta", "", {}};
  SignalSpec s{"S"};
  s.receivers = {"Gamma", "Beta"};
  late.signals = {s};
  MessageSpec early{0x10, "Early", 0, "Alpha", "", {}};
  DBCGenerator generator;
  ASSERT_TRUE(dbcgentest::fillGenerator(generator, {late, early}));
  testsupport::TempDir dir;
  const std::string messages =
      "\n\nBO_ 16 Early: 0 Alpha\n\nBO_ 32 Late: 1 Beta\n SG_ S : 0|8@1+ (1,0) [0|0] \"\"  Gamma,Beta\n\n\n\n";
  ASSERT_TRUE(generator.createFile(dir.file("first.dbc")));
  EXPECT_EQ(testsupport::readFile(dir.file("first.dbc")), crlf(kHead + "Beta Gamma Alpha " + messages));
  ASSERT_TRUE(generator.createFile(dir.file("second.dbc")));
  EXPECT_EQ(testsupport::readFile(dir.file("second.dbc")), crlf(kHead + "Alpha Beta Gamma " + messages));
}

// An uncommitted file is the complete file under a temporary name beside the target, which
// stays as it was until the caller renames; a file that cannot be written leaves nothing.
TEST(DbcGenFileTest, UncommittedFileIsCompleteBesideTheTargetAndTheFormerFileStays) {
  DBCGenerator generator;
  ASSERT_TRUE(dbcgentest::fillGenerator(generator, demoMessages()));
  testsupport::TempDir dir;
  ASSERT_TRUE(generator.createFile(dir.file("committed.dbc")));
  testsupport::writeFile(dir.file("target.dbc"), "former");
  std::string temporary;
  ASSERT_TRUE(generator.createUncommittedFile(dir.file("target.dbc"), temporary));
  EXPECT_EQ(std::filesystem::path(temporary).parent_path(), dir.path());
  EXPECT_EQ(testsupport::readFile(temporary), testsupport::readFile(dir.file("committed.dbc")));
  EXPECT_EQ(testsupport::readFile(dir.file("target.dbc")), "former");
  std::filesystem::remove(temporary);

  MessageSpec unnamed{0x5, "", 8, "", "", {}};
  DBCGenerator refused;
  dbcgentest::fillGenerator(refused, {unnamed});
  temporary = "stale";
  const Console console =
      captureConsole([&] { EXPECT_FALSE(refused.createUncommittedFile(dir.file("target.dbc"), temporary)); });
  EXPECT_EQ(console.err, "[ERROR] DBCGenerator::createFile: message without name, message = , ID = 5\n");
  EXPECT_TRUE(temporary.empty());
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"committed.dbc", "target.dbc"}));
}

TEST(DbcGenFileTest, MissingFolderCannotBeOpened) {
  testsupport::TempDir dir;
  DBCGenerator generator;
  bool written = true;
  const Console console = captureConsole([&] { written = generator.createFile(dir.file("absent/x.dbc")); });
  EXPECT_FALSE(written);
  EXPECT_EQ(console.err, "[ERROR] DBCGenerator::createFile: can't open file\n");
}

// canmatrix reads every message, signal, comment and value text as they were handed in.
TEST(DbcGenFileTest, CanmatrixReadsWhatWasHandedIn) {
  std::vector<MessageSpec> messages = demoMessages();
  MessageSpec engine{0x80000000u | 0x18FEF100u, "EEC1_Engine", 8, "Engine", "extended \xE2\x80\x94 with a \\ inside", {}};
  SignalSpec torque{"Torque", 7, 12};
  torque.intel = false;
  torque.valueType = 0;
  torque.factor = 0.5;
  torque.offset = -125;
  torque.minimum = -125;
  torque.maximum = 1922.5;
  torque.unit = "N\xC2\xB7m";
  torque.receivers = {"Gearbox", "Brakes"};
  torque.comment = "signed, big-endian";
  torque.values = {{0xFFFFFFFFu, "not available"}, {0, "zero"}};
  SignalSpec rpm{"Rpm", 24, 16};
  rpm.factor = 0.125;
  rpm.maximum = 8191.88;
  rpm.unit = "rpm";
  rpm.receivers = {"Brakes"};
  SignalSpec fuel{"Fuel", 0, 64};
  fuel.valueType = 3;
  fuel.values = {{1, "dropped: double signals carry no value texts"}};
  engine.signals = {torque, rpm};
  MessageSpec wide{0x123, "Fuel_Rate", 8, "Engine", "", {fuel}};
  messages.push_back(engine);
  messages.push_back(wide);

  DBCGenerator generator;
  ASSERT_TRUE(dbcgentest::fillGenerator(generator, messages));
  testsupport::TempDir dir;
  ASSERT_TRUE(generator.createFile(dir.file("peer.dbc")));
  EXPECT_EQ(dbcgentest::dumpWithCanmatrix(dir.file("peer.dbc"), dir.str()), dbcgentest::expectedDump(messages));
}

// What a reader could not take back as it was given is refused before anything is written: one
// line naming the problem, the signal and the message, a false result, and the file already at
// the path unchanged, with no temporary file left beside it.
TEST(DbcGenFileTest, MessagesTheFileCannotCarryAreRefusedAndTheFormerFileStays) {
  struct Case {
    const char* what;
    std::function<void(MessageSpec&)> change;
    std::string problem;  // empty: written
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::string at = ", message = M, ID = 5";
  const std::vector<Case> cases = {
      {"message without name", [](MessageSpec& m) { m.name.clear(); }, "message without name, message = , ID = 5"},
      {"standard identifier of 12 bits", [](MessageSpec& m) { m.id = 0x800; },
       "identifier beyond its 11 bits, message = M, ID = 2048"},
      {"largest standard identifier", [](MessageSpec& m) { m.id = 0x7FF; }, ""},
      {"extended identifier of 30 bits", [](MessageSpec& m) { m.id = 0x80000000u | 0x20000000u; },
       "identifier beyond its 29 bits, message = M, ID = 2684354560"},
      {"largest extended identifier", [](MessageSpec& m) { m.id = 0x80000000u | 0x1FFFFFFFu; }, ""},
      {"signal without name", [](MessageSpec& m) { m.signals[0].name.clear(); }, "signal without name, signal = " + at},
      {"value type 4", [](MessageSpec& m) { m.signals[0].valueType = 4; }, "unknown value type 4, signal = S" + at},
      {"value type -1", [](MessageSpec& m) { m.signals[0].valueType = -1; }, "unknown value type -1, signal = S" + at},
      {"multiplex type 3", [](MessageSpec& m) { m.signals[0].multiplexType = 3; },
       "unknown multiplex type 3, signal = S" + at},
      {"float of 16 bits", [](MessageSpec& m) { m.signals[0].valueType = 2; m.signals[0].length = 16; },
       "float signal not 32 bits long, signal = S" + at},
      {"double of 32 bits", [](MessageSpec& m) { m.signals[0].valueType = 3; m.signals[0].length = 32; },
       "double signal not 64 bits long, signal = S" + at},
      {"factor NaN", [&](MessageSpec& m) { m.signals[0].factor = nan; },
       "factor, offset or range not finite, signal = S" + at},
      {"infinite maximum", [&](MessageSpec& m) { m.signals[0].maximum = inf; },
       "factor, offset or range not finite, signal = S" + at},
      {"Intel up to the last bit", [](MessageSpec& m) { m.signals[0].startBit = 56; }, ""},
      {"Intel past the last bit", [](MessageSpec& m) { m.signals[0].startBit = 57; },
       "signal beyond the message's 8 data bytes, signal = S" + at},
      {"Intel 16 bits in one byte", [](MessageSpec& m) { m.dlc = 1; m.signals[0].length = 16; },
       "signal beyond the message's 1 data bytes, signal = S" + at},
      {"Intel in no byte", [](MessageSpec& m) { m.dlc = 0; }, "signal beyond the message's 0 data bytes, signal = S" + at},
      {"Motorola one byte from its top bit", [](MessageSpec& m) { m.dlc = 1; m.signals[0].intel = false; m.signals[0].startBit = 7; }, ""},
      {"Motorola from bit 0 into the next byte",
       [](MessageSpec& m) { m.dlc = 1; m.signals[0].intel = false; m.signals[0].length = 2; },
       "signal beyond the message's 1 data bytes, signal = S" + at},
      {"Motorola 64 bits from bit 7", [](MessageSpec& m) { m.signals[0].intel = false; m.signals[0].startBit = 7; m.signals[0].length = 64; }, ""},
      {"Motorola 64 bits from bit 15", [](MessageSpec& m) { m.signals[0].intel = false; m.signals[0].startBit = 15; m.signals[0].length = 64; },
       "signal beyond the message's 8 data bytes, signal = S" + at},
      {"two switches",
       [](MessageSpec& m) {
         m.signals[0].multiplexType = 1;
         SignalSpec other("T", 8, 8);
         other.multiplexType = 1;
         m.signals.push_back(other);
       },
       "more than one multiplexer switch" + at},
      {"multiplexed without switch",
       [](MessageSpec& m) {
         m.signals[0].multiplexType = 2;
         m.signals[0].multiplexValue = 3;
       },
       "multiplexed signal without multiplexer switch, signal = S" + at},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageSpec message{5, "M", 8, "", "", {SignalSpec("S", 0, 8)}};
    c.change(message);
    DBCGenerator generator;
    ASSERT_TRUE(dbcgentest::fillGenerator(generator, {message}));
    testsupport::TempDir dir;
    const std::string path = dir.file("former.dbc");
    testsupport::writeFile(path, "former content");
    bool written = !c.problem.empty();
    const Console console = captureConsole([&] { written = generator.createFile(path); });
    EXPECT_EQ(written, c.problem.empty());
    EXPECT_EQ(console.err, c.problem.empty() ? "" : "[ERROR] DBCGenerator::createFile: " + c.problem + "\n");
    if (c.problem.empty())
      EXPECT_EQ(dbcgentest::dumpWithCanmatrix(path, dir.str()), dbcgentest::expectedDump({message}));
    else
      EXPECT_EQ(testsupport::readFile(path), "former content");
    std::set<std::string> left = testsupport::treeOf(dir.path());
    left.erase("dump.json");
    left.erase("dump.log");
    EXPECT_EQ(left, std::set<std::string>{"former.dbc"});
  }
}

// A file that does not fit on the disk is reported; the file already there stays whole and no
// temporary file is left.
TEST(DbcGenFileTest, FullDiskIsReportedAndKeepsTheFormerFile) {
  std::vector<MessageSpec> messages;
  for (uint32_t id = 0; id < 400; ++id) {
    MessageSpec m{id, "Message_" + std::to_string(id), 8, "", std::string(200, 'c'), {}};
    for (uint8_t bit = 0; bit < 64; bit += 16) m.signals.push_back(SignalSpec("S" + std::to_string(bit), bit, 16));
    messages.push_back(m);
  }
  const auto fullDisk = [&](const std::string& folder) {
    const std::string path = folder + "/setup.dbc";
    testsupport::writeFile(path, "former content");
    DBCGenerator generator;
    if (!dbcgentest::fillGenerator(generator, messages)) return false;
    const bool written = generator.createFile(path);
    return !written && testsupport::readFile(path) == "former content" &&
           testsupport::treeOf(folder) == std::set<std::string>{"setup.dbc"};
  };
  testsupport::expectOnSmallDisks(64 * 1024, fullDisk);
}

// A seeded mixed set: every kind of identifier, byte order, value type and multiplexing, numbers
// of up to 17 digits, texts with the characters the file can carry. canmatrix must read back
// exactly what was handed in.
TEST(DbcGenFileTest, CanmatrixReadsASeededMixedSet) {
  const uint32_t seed = 20240611;
  std::cout << "seed " << seed << "\n";
  std::mt19937 random(seed);
  auto pick = [&](uint32_t below) { return static_cast<uint32_t>(random() % below); };
  auto real = [&]() {
    const double magnitudes[] = {1e-6, 0.001, 1, 1000, 1e9};
    return (pick(2) ? -1.0 : 1.0) * std::uniform_real_distribution<double>(0, 1)(random) * magnitudes[pick(5)];
  };
  const std::string textCharacters = "abc XYZ 019 _-+*/\\;:,.'()[]{}|@#$%&=?!~^<>\t\xC2\xB0";
  auto text = [&](size_t maxLength) {
    std::string t;
    const size_t length = pick(static_cast<uint32_t>(maxLength) + 1);
    while (t.size() < length) {
      const size_t at = pick(static_cast<uint32_t>(textCharacters.size()));
      // The two bytes of the degree sign stay together.
      if (textCharacters[at] == '\xC2' || textCharacters[at] == '\xB0') {
        if (t.size() + 2 <= length) t += "\xC2\xB0";
      } else {
        t += textCharacters[at];
      }
    }
    while (!t.empty() && t.back() == '\\') t.pop_back();
    return t;
  };
  std::vector<MessageSpec> messages;
  std::set<uint32_t> ids;
  for (int i = 0; i < 60; ++i) {
    MessageSpec m;
    do {
      m.id = pick(3) == 0 ? (0x80000000u | pick(0x20000000u)) : pick(0x800);
    } while (!ids.insert(m.id).second);
    m.name = "Msg_" + std::to_string(i);
    m.dlc = static_cast<uint8_t>(1 + pick(8));
    m.sender = pick(2) ? "Node" + std::to_string(pick(5)) : "";
    m.comment = pick(2) ? text(255) : "";
    const bool multiplexed = pick(4) == 0;
    // Signals one after another in bytes of their own, so that every kind fits the DLC.
    for (uint8_t byte = 0; byte < m.dlc; ++byte) {
      SignalSpec s("Sig_" + std::to_string(byte), 0, 8);
      s.intel = pick(2);
      const uint32_t kind = pick(4);
      if (kind == 2 && byte + 4u <= m.dlc && s.intel) {
        s.valueType = 2;
        s.length = 32;
      } else if (kind == 3 && byte == 0 && m.dlc == 8 && s.intel) {
        s.valueType = 3;
        s.length = 64;
      } else {
        s.valueType = static_cast<int32_t>(pick(2));
        s.length = static_cast<uint8_t>(1 + pick(8));
      }
      // Intel from the byte's lowest bit up, Motorola from its highest bit down.
      s.startBit = static_cast<uint8_t>(byte * 8 + (s.intel ? 0 : 7));
      s.factor = real();
      s.offset = real();
      s.minimum = real();
      s.maximum = real();
      s.unit = text(32);
      if (multiplexed) {
        s.multiplexType = byte == 0 ? 1 : 2;
        s.multiplexValue = byte == 0 ? 0 : pick(0x80000000u);
      }
      for (uint32_t r = pick(3); r > 0; --r) {
        const std::string receiver = "Node" + std::to_string(pick(5));
        if (std::find(s.receivers.begin(), s.receivers.end(), receiver) == s.receivers.end())
          s.receivers.push_back(receiver);
      }
      s.comment = pick(2) ? text(255) : "";
      for (uint32_t v = pick(4); v > 0; --v) s.values.push_back({static_cast<uint32_t>(random()), text(40)});
      m.signals.push_back(s);
      // A float or double signal takes the bytes it covers.
      byte = static_cast<uint8_t>(byte + s.length / 8 - (s.length >= 8 ? 1 : 0));
    }
    messages.push_back(m);
  }
  DBCGenerator generator;
  ASSERT_TRUE(dbcgentest::fillGenerator(generator, messages));
  testsupport::TempDir dir;
  ASSERT_TRUE(generator.createFile(dir.file("mixed.dbc")));
  EXPECT_EQ(dbcgentest::dumpWithCanmatrix(dir.file("mixed.dbc"), dir.str()), dbcgentest::expectedDump(messages));
}

}  // namespace dbcgenfiletest
