// The sequence file: written from the model, accepted by two independent validators and read
// back equal; its exact lines; the reader's rules on repeated numbers; the writer's refusals,
// which never leave a half-written file under the final name.

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "ccpxcp/files/CCPXCPFileTestSupport.h"
#include "ccpxcp/files/CCPXCPSequenceFile.h"
#include "ccpxcp/files/CCPXCPSequenceFileGenerator.h"
#include "config/ConfigTestSupport.h"
#include "support/LogCapture.h"

namespace CCPXCPSequenceFileTest {
namespace {

using namespace ccpxcpfiletest;
using namespace ccp_xcp;
using Generator = CCPXCPSequenceFileGenerator;

CRO cro(uint16_t number, CCP_CRO_Message::cmdCode_t command, std::vector<uint8_t> data) {
  CRO c;
  c.number = number;
  c.command = command;
  c.data = std::move(data);
  return c;
}

CTO cto(uint16_t number, XCP_Message::cmdCode_t pid, std::vector<uint8_t> data, std::vector<uint8_t> header = {},
        std::vector<uint8_t> tail = {}) {
  CTO c;
  c.number = number;
  c.pid = pid;
  c.data = std::move(data);
  c.header = std::move(header);
  c.tail = std::move(tail);
  return c;
}

// Sequences of both kinds as the measurement set-up builds them, with every field set.
void sampleSequences(Generator::CCPSequenceMap& ccp, Generator::XCPSequenceMap& xcp) {
  CCPSequence login;
  login.name = "loggerStartup single";
  login.sequenceId = 1;
  login.deviceId = 1;
  login.startCondition.event = CCPXCPCondition::LOGGER_STARTUP;
  login.executionMode.mode = SequenceExecution::ONE_TIME;
  login.cros[0] = cro(0, CCP_CRO_Message::CCP_CONNECT, {0x00, 0x02});
  login.cros[1] = cro(1, CCP_CRO_Message::CCP_TEST, {0x01, 0x02, 0x0A});
  login.cros[2] = cro(2, CCP_CRO_Message::CCP_SET_DAQ_PTR, {});
  ccp[1] = login;
  CCPSequence empty;
  empty.name = "deviceConnected cyclic & <checked>";
  empty.sequenceId = 7;
  empty.deviceId = 255;
  empty.startCondition.event = CCPXCPCondition::COMPLEX_TRIGGER;
  empty.startCondition.complexTriggerId = 65535;
  empty.executionMode.mode = SequenceExecution::PERIODIC;
  empty.executionMode.periodTime = 100;
  ccp[7] = empty;
  XCPSequence measure;
  measure.name = "loggerShutdown periodic";
  measure.sequenceId = 2;
  measure.deviceId = 4;
  measure.startCondition.event = CCPXCPCondition::LOGGER_SHUTDOWN;
  measure.executionMode.mode = SequenceExecution::PERIODIC;
  measure.executionMode.periodTime = 10;
  measure.ctos[0] = cto(0, XCP_Message::cmdCode_t::CONNECT, {0x00}, {0x02, 0x00, 0x00, 0x00});
  measure.ctos[1] = cto(1, XCP_Message::cmdCode_t::GET_DAQ_EVENT_INFO, {0x00, 0x05, 0x00}, {}, {0, 0, 0, 0});
  measure.ctos[65535] = cto(65535, XCP_Message::cmdCode_t::DISCONNECT, {});
  xcp[2] = measure;
}

TEST(CcpXcpSequenceFile, WrittenValidatedAndReadBackEqual) {
  Folder folder;
  Generator::CCPSequenceMap ccp;
  Generator::XCPSequenceMap xcp;
  sampleSequences(ccp, xcp);
  Generator generator;
  generator.setFilePath(folder.dir.str() + "/");
  testsupport::LogCapture log;
  ASSERT_TRUE(generator.writeXmlFile(ccp, xcp));
  EXPECT_TRUE(log.contains("[CCPXCPSequenceFileGenerator::writeXmlFile] File created."));
  const fs::path file = folder.dir.path() / "CCPXCPSequence.xml";
  EXPECT_EQ(independentValidation(schemaFolder() / "CCPXCPSequence.xsd", file), "");
  // Nothing but the file is left in the folder.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.dir.path()))
    if (entry.path().extension() != ".xsd") names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"CCPXCPSequence.xml"});

  const LoggerConfigPaths paths = folder.sequencePaths();
  configtest::CapturedConsole console;
  const CCPXCPSequenceFile reader(&paths);
  ASSERT_TRUE(reader.isValid()) << ::testing::PrintToString(console.lines);
  EXPECT_EQ(reader.getCCPSequences(), ccp);
  EXPECT_EQ(reader.getXCPSequences(), xcp);
  EXPECT_EQ(reader.getCCPSequence(7)->name, "deviceConnected cyclic & <checked>");
  EXPECT_EQ(reader.getCCPSequenceAt(1), reader.getCCPSequence(7));
  EXPECT_EQ(reader.getCCPSequenceAt(2), nullptr);
  EXPECT_EQ(reader.getXCPSequence(3), nullptr);
  EXPECT_EQ(reader.getXCPSequenceAt(0), reader.getXCPSequence(2));
  EXPECT_EQ(reader.getBackupArchive(), "");
  std::ostringstream summary;
  reader.printConfiguration(summary);
  EXPECT_EQ(summary.str().rfind("[INFO] ==================== CCP XCP sequence ===================\n[INFO] backup "
                                "archive: \n[INFO] CCPSequence items:\n[DEBUG] ccp_xcp::CCPSequence\n",
                                0),
            0u);
  EXPECT_NE(summary.str().find("[INFO] *********************\n\n[INFO] XCPSequence items:\n"), std::string::npos);
}

TEST(CcpXcpSequenceFile, TheLinesOfTheFile) {
  Folder folder;
  Generator::CCPSequenceMap ccp;
  Generator::XCPSequenceMap xcp;
  CCPSequence s;
  s.name = "n";
  s.sequenceId = 3;
  s.deviceId = 2;
  s.cros[0] = cro(0, CCP_CRO_Message::CCP_TEST, {0x01, 0x02, 0x0A});
  ccp[3] = s;
  XCPSequence x;
  x.sequenceId = 4;
  x.ctos[5] = cto(5, static_cast<XCP_Message::cmdCode_t>(0xFF), {});
  xcp[4] = x;
  Generator generator;
  generator.setFilePath(folder.dir.str());
  ASSERT_TRUE(generator.writeXmlFile(ccp, xcp));
  const std::string ns = kConfigurationNamespaceUri;
  EXPECT_EQ(testsupport::readFile(folder.dir.path() / "CCPXCPSequence.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
            "\n"
            "<qdng:CCPXCPSequence\n"
            "    xmlns:qdng=\"" +
                ns +
                "\"\n"
                "    xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
                "    xsi:schemaLocation=\"" +
                ns +
                " CCPXCPSequence.xsd\"\n"
                "    qdng:backupArchive=\"\">\n"
                "\n"
                "    <CCPSequence>\n"
                "        <name>n</name>\n"
                "        <sequenceID>3</sequenceID>\n"
                "        <deviceID>2</deviceID>\n"
                "        <startCondition>\n"
                "            <condition>off</condition>\n"
                "            <complexTriggerID>0</complexTriggerID>\n"
                "        </startCondition>\n"
                "        <sequenceExecution>\n"
                "            <mode>unknown</mode>\n"
                "            <timePeriod>0</timePeriod>\n"
                "        </sequenceExecution>\n"
                "        <cro>\n"
                "            <croNo>0</croNo>\n"
                "            <cmd>05</cmd>\n"
                "            <croData>01 02 0a</croData>\n"
                "        </cro>\n"
                "    </CCPSequence>\n"
                "    <XCPSequence>\n"
                "        <name></name>\n"
                "        <sequenceID>4</sequenceID>\n"
                "        <deviceID>0</deviceID>\n"
                "        <startCondition>\n"
                "            <condition>off</condition>\n"
                "            <complexTriggerID>0</complexTriggerID>\n"
                "        </startCondition>\n"
                "        <sequenceExecution>\n"
                "            <mode>unknown</mode>\n"
                "            <timePeriod>0</timePeriod>\n"
                "        </sequenceExecution>\n"
                "        <cto>\n"
                "            <ctoNo>5</ctoNo>\n"
                "            <header></header>\n"
                "            <pid>ff</pid>\n"
                "            <ctoData></ctoData>\n"
                "            <tail></tail>\n"
                "        </cto>\n"
                "    </XCPSequence>\n"
                "\n"
                "</qdng:CCPXCPSequence>\n");
  // "unknown" is written as it is and refused when read back: the reader keeps no sequence.
  testsupport::LogCapture log;
  const LoggerConfigPaths paths = folder.sequencePaths();
  configtest::CapturedConsole console;
  const CCPXCPSequenceFile reader(&paths);
  EXPECT_FALSE(reader.isValid());
  EXPECT_TRUE(reader.getCCPSequences().empty());
  EXPECT_TRUE(reader.getXCPSequences().empty());
  EXPECT_TRUE(log.contains("Read unknown sequence execution mode: unknown at line 18"));
}

std::string sequenceBody(int sequenceId, const std::string& name, const std::string& commands,
                         const char* mode = "oneTime", const char* kind = "CCPSequence") {
  return std::string("<") + kind + "><name>" + name + "</name><sequenceID>" + std::to_string(sequenceId) +
         "</sequenceID><deviceID>1</deviceID><startCondition><condition>off</condition><complexTriggerID>0"
         "</complexTriggerID></startCondition><sequenceExecution><mode>" +
         mode + "</mode><timePeriod>0</timePeriod></sequenceExecution>" + commands + "</" + kind + ">";
}

TEST(CcpXcpSequenceFile, RepeatedNumbersAndByteLists) {
  Folder folder;
  folder.write(
      "CCPXCPSequence.xml",
      document("CCPXCPSequence", sequenceBody(1, "first",
                                              "<cro><croNo>0</croNo><cmd>01</cmd><croData>aa zz 0B</croData></cro>"
                                              "<cro><croNo>0</croNo><cmd>02</cmd><croData></croData></cro>") +
                                     sequenceBody(1, "second", "") +
                                     sequenceBody(2, "x",
                                                  "<cto><ctoNo>1</ctoNo><header></header><pid>fe</pid><ctoData>"
                                                  "</ctoData><tail></tail></cto><cto><ctoNo>1</ctoNo><header></header>"
                                                  "<pid>ff</pid><ctoData></ctoData><tail></tail></cto>",
                                                  "periodic", "XCPSequence")));
  testsupport::LogCapture log;
  const LoggerConfigPaths paths = folder.sequencePaths();
  configtest::CapturedConsole console;
  const CCPXCPSequenceFile reader(&paths);
  ASSERT_TRUE(reader.isValid()) << ::testing::PrintToString(console.lines);
  // The later sequence of a number replaces the earlier one.
  EXPECT_EQ(reader.getCCPSequence(1)->name, "second");
  EXPECT_TRUE(log.contains("A later CCP sequence with the key 1 replaces the earlier one"));
  // The first command of a number stays.
  EXPECT_EQ(reader.getXCPSequence(2)->ctos.size(), 1u);
  EXPECT_EQ(reader.getXCPSequence(2)->getCTO(1)->pid, XCP_Message::cmdCode_t::DISCONNECT);
  EXPECT_TRUE(log.contains("A later CTO with the number 1 is dropped: the first one stays"));
  EXPECT_TRUE(log.contains("A later CRO with the number 0 is dropped"));
  // A token that is no hexadecimal number is skipped and reported on standard error.
  EXPECT_NE(std::find(console.lines.begin(), console.lines.end(), "\t[ERROR] parse() failed to parse hex value"),
            console.lines.end())
      << ::testing::PrintToString(console.lines);

  // A command code that is not hexadecimal invalidates the file.
  folder.write("CCPXCPSequence.xml",
               document("CCPXCPSequence", sequenceBody(1, "n",
                                                       "<cro><croNo>0</croNo><cmd>zz</cmd><croData></croData>"
                                                       "</cro>")));
  const CCPXCPSequenceFile bad(&paths);
  EXPECT_FALSE(bad.isValid());
  EXPECT_TRUE(bad.getCCPSequences().empty());
}

TEST(CcpXcpSequenceFile, WriterRefusalsLeaveTheEarlierFile) {
  Folder folder;
  Generator::CCPSequenceMap ccp;
  Generator::XCPSequenceMap xcp;
  sampleSequences(ccp, xcp);
  Generator generator;
  testsupport::LogCapture log;
  // No folder, or one that is missing.
  EXPECT_FALSE(generator.writeXmlFile(ccp, xcp));
  generator.setFilePath(folder.dir.file("missing"));
  EXPECT_FALSE(generator.writeXmlFile(ccp, xcp));
  EXPECT_EQ(log.count("File path doesn't exist."), 2u);
  generator.setFilePath(folder.dir.str());
  ASSERT_TRUE(generator.writeXmlFile(ccp, xcp));
  const fs::path file = folder.dir.path() / "CCPXCPSequence.xml";
  const std::string first = testsupport::readFile(file);
  // Writing again replaces the file, with a warning.
  ccp[1].name = "renamed";
  ASSERT_TRUE(generator.writeXmlFile(ccp, xcp));
  EXPECT_TRUE(log.contains("[WARNING][][]"));
  EXPECT_TRUE(log.contains("File already exists -> override file."));
  const std::string second = testsupport::readFile(file);
  EXPECT_NE(second, first);

  struct Refusal {
    const char* what;
    std::function<void(Generator::CCPSequenceMap&, Generator::XCPSequenceMap&)> change;
    std::vector<const char*> logged;
  };
  for (const auto& r : {
           Refusal{"65,536 CROs",
                   [](auto&c, auto&) {
                     for (uint32_t i = 0; i <= 65535; ++i) c[1].cros[static_cast<uint16_t>(i)] = CRO{};
                   },
                   {"Too many CROs (UINT16_MAX).", "Can't write CCP sequences."}},
           Refusal{"65,536 CTOs",
                   [](auto&, auto&x) {
                     for (uint32_t i = 0; i <= 65535; ++i) x[2].ctos[static_cast<uint16_t>(i)] = CTO{};
                   },
                   {"Too many CTOs (UINT16_MAX).", "Can't write XCP sequences."}},
           Refusal{"a control character in a name",
                   [](auto&c, auto&) { c[7].name = "bell\a"; },
                   {"Sequence name of sequence 7 cannot be written to the file."}},
           Refusal{"bytes that are no UTF-8 in a name",
                   [](auto&, auto&x) { x[2].name = "\xC3\x28"; },
                   {"Sequence name of sequence 2 cannot be written to the file."}},
       }) {
    SCOPED_TRACE(r.what);
    testsupport::LogCapture refusals;
    auto c = ccp;
    auto x = xcp;
    r.change(c, x);
    EXPECT_FALSE(generator.writeXmlFile(c, x));
    for (const char* text : r.logged) EXPECT_TRUE(refusals.contains(text)) << text;
    EXPECT_EQ(testsupport::readFile(file), second);
  }
  // 65,535 commands are written.
  auto c = ccp;
  for (uint32_t i = 0; i < 65535; ++i) c[1].cros[static_cast<uint16_t>(i)] = CRO{};
  EXPECT_TRUE(generator.writeXmlFile(c, xcp));
  // Names with line breaks, tabs and markup read back as they were.
  ccp[1].name = "a\tb\nc\r\nd <&> e";
  ASSERT_TRUE(generator.writeXmlFile(ccp, xcp));
  const LoggerConfigPaths paths = folder.sequencePaths();
  configtest::CapturedConsole console;
  const CCPXCPSequenceFile reader(&paths);
  ASSERT_TRUE(reader.isValid());
  EXPECT_EQ(reader.getCCPSequence(1)->name, "a\tb\nc\r\nd <&> e");
  std::vector<std::string> leftovers;
  for (const auto& entry : fs::directory_iterator(folder.dir.path()))
    if (entry.path().filename().string().find("CCPXCPSequence.xml.") == 0) leftovers.push_back(entry.path().string());
  EXPECT_TRUE(leftovers.empty()) << ::testing::PrintToString(leftovers);
}

}  // namespace
}  // namespace CCPXCPSequenceFileTest
