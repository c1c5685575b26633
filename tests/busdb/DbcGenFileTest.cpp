#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "busdb/DBCGenerator.h"
#include "busdb/DbcGenModel.h"
#include "busdb/DbcGenTestSupport.h"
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

}  // namespace dbcgenfiletest
