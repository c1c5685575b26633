// The CCP/XCP generator inside the library: our own DBC reader on the generated files, the
// numbering and headers of the sequences, the start-bit rule and the limits of the tables.
#include "ccpxcp/setup/CCPXCPGenerator.h"

#include <algorithm>
#include <string>
#include <vector>

#include "busdb/CanDataBase.h"
#include "busdb/DBSignal.h"
#include "ccpxcp/setup/SetupFixture.h"
#include "support/LogCapture.h"

namespace {

using ccpxcpsetuptest::Fixture;
using ccpxcpsetuptest::lines;
namespace fs = std::filesystem;

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

// "id signal mux bits" a line, sorted, as our reader sees the file.
std::vector<std::string> ourSummary(const fs::path& file) {
  CanDataBase db;
  if (!db.loadFile(file.string())) return {"not loaded"};
  std::vector<std::string> out;
  for (const auto& [key, message] : db.getMessages()) {
    for (const auto& signal : message->getDBSignals()) {
      const int32_t type = signal->getMultiplexType();
      const std::string mux = type == 1 ? "M" : type == 2 ? "m" + std::to_string(signal->getMultiplexValue()) : "";
      out.push_back(hex(message->getId()) + " " + signal->getName() + " " + mux + " " +
                    std::to_string(signal->getBitLength()));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CCPXCPGenerator, OurDbcReaderSeesWhatCanmatrixSees) {
  Fixture fixture("mixed");
  CCPXCPGenerator generator(fixture.xml().string(), "", false);
  generator.setDbcDirectory(fixture.dbc().string());
  FalseMeasureSignalList falseSignals;
  ASSERT_TRUE(generator.parseXmlFiles());
  ASSERT_TRUE(generator.createDbcFiles(falseSignals));
  for (const std::string& name : fixture.files(fixture.dbc())) {
    SCOPED_TRACE(name);
    std::string theirs;
    ASSERT_EQ(0, fixture.run("summary '" + (fixture.dbc() / name).string() + "'", &theirs)) << theirs;
    EXPECT_EQ(lines(theirs), ourSummary(fixture.dbc() / name));
  }
}

TEST(CCPXCPGenerator, SequencesAreNumberedPerProtocolInTheOrderMade) {
  Fixture fixture("fitting");
  CCPXCPGenerator generator(fixture.xml().string(), "", false);
  ASSERT_TRUE(generator.parseXmlFiles());
  ASSERT_TRUE(generator.createSequenceXmlFile());
  struct Header {
    uint16_t id;
    int device;
    std::string name;
    int mode;
    int period;
    bool operator==(const Header&) const = default;
  };
  auto headers = [](const auto& table) {
    std::vector<Header> out;
    for (const auto& [id, s] : table)
      out.push_back({id, s.deviceId, s.name, static_cast<int>(s.executionMode.mode), s.executionMode.periodTime});
    return out;
  };
  auto named = [](std::vector<Header> all, size_t from) { return std::vector<Header>(all.begin() + from, all.end()); };
  // After login and logout: per start condition the polling sequences by interval, the single
  // one, the cyclic one; XCP numbers again from 0.
  const std::vector<Header> ccp = named(headers(generator.getCcpSequences()), 2);
  EXPECT_EQ((std::vector<Header>{{2, 0, "loggerStartup polling 100", 1, 100},
                                 {3, 0, "loggerStartup single", 0, 0},
                                 {4, 0, "loggerStartup cyclic", 0, 0}}),
            ccp);
  const auto xcp = headers(generator.getXcpSequences());
  ASSERT_EQ(10u, xcp.size());
  EXPECT_EQ((Header{2, 4, "loggerStartup polling 10", 1, 10}), xcp[2]);
  EXPECT_EQ((Header{3, 4, "loggerStartup cyclic", 0, 0}), xcp[3]);
  EXPECT_EQ(5, xcp[4].device);  // device 5's login continues the numbering
  EXPECT_EQ((Header{6, 5, "loggerStartup polling 20", 1, 20}), xcp[6]);
  EXPECT_EQ((Header{9, 6, "loggerStartup single", 0, 0}), xcp[9]);
}

TEST(CCPXCPGenerator, DevicesOfTheTwoFilesMustPair) {
  struct Case {
    const char* scenario;
    const char* line;
  };
  for (const Case& c : {Case{"counts_differ", "Number of config and measure devices is different."},
                        Case{"ids_differ", "Config base device cast error, deviceId7."},
                        Case{"kinds_differ", "Config and measure devices have different device types."}}) {
    SCOPED_TRACE(c.scenario);
    Fixture fixture(c.scenario);
    CCPXCPGenerator generator(fixture.xml().string(), "", false);
    testsupport::LogCapture log;
    EXPECT_FALSE(generator.parseXmlFiles());
    const std::vector<std::string> said = log.lines();
    EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&](const std::string& l) {
      return l.find(std::string("[CCPXCPGenerator::combineParsedDeviceData] ") + c.line) != std::string::npos;
    })) << testing::PrintToString(said);
  }
}

TEST(CCPXCPGenerator, StartBitsMirrorTheBitWithinItsByteForMotorola) {
  struct Case {
    uint8_t position;
    bool littleEndian;
    uint8_t startBit;
  };
  for (const Case& c : {Case{0, true, 0}, Case{8, true, 8}, Case{0, false, 7}, Case{8, false, 15}, Case{12, false, 11},
                        Case{63, false, 56}}) {
    DBCCanSignal signal;
    CCPXCPGenerator::setSignalStartBit(signal, c.position, c.littleEndian);
    EXPECT_EQ(c.startBit, signal.getStartBit()) << int(c.position) << (c.littleEndian ? " Intel" : " Motorola");
  }
}

TEST(CCPXCPGenerator, DbcFileNamesStayOneComponentOrAreRefused) {
  ccp_xcp::CCPDeviceConfig device;
  device.deviceId = 4;
  struct Case {
    std::string name;
    std::string file;
  };
  for (const Case& c : {Case{"Gearbox", "CCP___ID5_Gearbox.dbc"}, Case{"..", "CCP___ID5__.dbc"},
                        Case{"a/../b", "CCP___ID5_a_.._b.dbc"}, Case{std::string(240, 'x'), ""}}) {
    device.name = c.name;
    EXPECT_EQ(c.file, CCPXCPGenerator::dbcFileName(device)) << c.name;
  }
}

TEST(CCPXCPGenerator, ASequenceTableNeverWrapsRoundItsNumbers) {
  MeasureSignalSorter sorter;
  CCPXCPSequenceFactory factory(false, &sorter);
  // A table one short of full: the login takes the last number, the logout must not take 0.
  CCPXCPSequenceFactory::CCPSequenceMap sequences;
  for (uint32_t id = 0; id < 65535; ++id) sequences[static_cast<uint16_t>(id)].name = "kept";
  ccp_xcp::CCPDeviceConfig device;
  device.active = true;
  device.protocolVersion = ccp_xcp::V2_1;
  ccp_xcp::CCPTransport transport;
  testsupport::LogCapture log;
  EXPECT_FALSE(factory.createCcpLoginLogoutSequences(device, transport, sequences));
  EXPECT_EQ(65536u, sequences.size());
  EXPECT_EQ("kept", sequences.at(0).name);
  const std::vector<std::string> said = log.lines();
  EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const std::string& l) {
    return l.find("Too many sequences (more than 65536), deviceId=0.") != std::string::npos;
  }));
}

TEST(CCPXCPGenerator, XcpDeviceWithRelativeOdtNumbersGetsNoDbcFile) {
  Fixture fixture("failing");
  CCPXCPGenerator generator(fixture.xml().string(), "", false);
  generator.setDbcDirectory(fixture.dbc().string());
  ASSERT_TRUE(generator.parseXmlFiles());
  testsupport::LogCapture log;
  FalseMeasureSignalList falseSignals;
  EXPECT_FALSE(generator.createDbcFiles(falseSignals));
  const std::vector<std::string> said = log.lines();
  EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const std::string& l) {
    return l.find("Identificationfieldtype RELATIVE_ODT_ABSOLUTE_DAQ_BYTE not supported for dbc generation, "
                  "deviceId=4.") != std::string::npos;
  }));
  EXPECT_TRUE(fixture.files(fixture.dbc()).empty());
}

}  // namespace
