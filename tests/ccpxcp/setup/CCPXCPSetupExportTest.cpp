// The CCP/XCP set-up as a host drives it, through the exported functions of the client library:
// the DBC files and the sequence file of fixture folders, checked by canmatrix, xmllint and the
// independent layout and command decoder of tests/support, and the errors of bad input.
#include <KRNXClientLib/KRNXClientLib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ccpxcp/setup/SetupFixture.h"
#include "client/IKRNXClient.h"
#include "public/LoggedLines.h"
#include "support/ScopedEnv.h"

namespace {

using ccpxcpsetuptest::Fixture;
using ccpxcpsetuptest::lines;
namespace fs = std::filesystem;

class Client {
 public:
  Client() : views_(getKRNXClient3("ccpxcp", "")) {
    if (views_.client == nullptr) throw std::runtime_error("no client");
    // The generator's chain of lines shows in the output of a failing case.
    views_.client->enableClientLogOutput();
  }
  ~Client() { release(views_.client); }
  IKRNXClient* get() const { return views_.client; }
  std::string lastError() const {
    const ErrorInfo e = getLastError(views_.client);
    // The client's text of the code, then the detail on a line of its own.
    const std::string text = e.text != nullptr ? e.text : "";
    const size_t detail = text.find('\n');
    return std::to_string(e.code) + " " + (detail == std::string::npos ? "" : text.substr(detail + 1));
  }
  // "device signal reason" a line, sorted, as a C host reads them.
  std::vector<std::string> falseSignals() const {
    std::vector<std::string> out;
    const IFalseMeasureSignalList* list = getFalseMeasureSignals(views_.client);
    const uint64_t size = falseMeasureSignalListGetSize(list);
    for (uint64_t i = 0; i < size; ++i) {
      const IFalseMeasureSignal* s = falseMeasureSignalListGetSignal(list, i);
      out.push_back(std::to_string(falseMeasureSignalGetDeviceId(s)) + " " +
                    std::to_string(falseMeasureSignalGetSignalNumber(s)) + " " +
                    std::to_string(falseMeasureSignalGetReason(s)));
    }
    EXPECT_EQ(falseMeasureSignalListGetSignal(list, size), nullptr);
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  KRNXClientInterfaces views_;
};

int dbcFiles(const Client& c, const Fixture& f) {
  return createCCPXCPDbcFiles(c.get(), f.dbc().c_str(), "unused", f.xml().c_str());
}
int sequenceFile(const Client& c, const Fixture& f, uint8_t force = 0) {
  return createCCPXCPSeqFile(c.get(), "unused", f.xml().c_str(), force);
}

TEST(CCPXCPSetupExport, DbcFilesMatchTheLayoutOfTheMeasurementFile) {
  Fixture fixture("mixed");
  Client client;
  ASSERT_EQ(1, dbcFiles(client, fixture)) << client.lastError();
  // One file per CCP device and per XCP device on plain CAN; none for CAN FD and Ethernet.
  EXPECT_EQ((std::vector<std::string>{"CCP___ID1_Motor.dbc", "XCP___ID5_Gearbox.dbc"}), fixture.files(fixture.dbc()));
  EXPECT_EQ("ok", fixture.checkDbc());
  std::string expected;
  fixture.run("false '" + fixture.xml().string() + "'", &expected);
  std::vector<std::string> want = lines(expected);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(want, client.falseSignals());
  EXPECT_FALSE(want.empty());
}

TEST(CCPXCPSetupExport, ValuesThatDoNotFitTheirFrameAreListedAndWarned) {
  Fixture fixture("overflowing");
  const IFalseMeasureSignalList* list = nullptr;
  const IFalseMeasureSignal* entry = nullptr;
  std::vector<std::string> logged;
  {
    Client client;
    addLogListener(&publictest::keepLine);
    publictest::takeLogged();
    const int made = dbcFiles(client, fixture);
    removeLogListener(&publictest::keepLine);
    logged = publictest::takeLogged();
    ASSERT_EQ(1, made) << client.lastError();
    // canmatrix finds the values before them where the layout puts them, and these three nowhere.
    EXPECT_EQ("ok", fixture.checkDbc());
    std::string expected;
    fixture.run("false '" + fixture.xml().string() + "'", &expected);
    EXPECT_EQ((std::vector<std::string>{"0 4 5", "0 5 5", "4 23 5"}), lines(expected));
    EXPECT_EQ(lines(expected), client.falseSignals());
    list = getFalseMeasureSignals(client.get());
    entry = falseMeasureSignalListGetSignal(list, 0);
    EXPECT_EQ(5, falseMeasureSignalGetReason(entry));
  }
  // The list and its entries go with their client.
  EXPECT_EQ(0u, falseMeasureSignalListGetSize(list));
  EXPECT_EQ(0, falseMeasureSignalGetReason(entry));
  for (const char* name : {"Signal wordBehind (signalNo 4) of deviceId=0 is left out of the DBC file: its bytes 8 to 9",
                           "Signal wide64 (signalNo 5) of deviceId=0 is left out of the DBC file: its bytes 1 to 8",
                           "Signal longBehind (signalNo 23) of deviceId=4 is left out of the DBC file: its bytes 8 to 11"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(1, std::count_if(logged.begin(), logged.end(), [&](const std::string& line) {
                return line.find("[WARNING]") != std::string::npos && line.find(name) != std::string::npos;
              }));
  }
}

TEST(CCPXCPSetupExport, SequenceFileDecodesToTheExpectedCommands) {
  Fixture fixture("fitting");
  Client client;
  ASSERT_EQ(1, sequenceFile(client, fixture)) << client.lastError();
  const fs::path file = fixture.xml() / "CCPXCPSequence.xml";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(0, testsupport::runCommand("xmllint --noout --nonet --schema '" +
                                       (fixture.xml() / "CCPXCPSequence.xsd").string() + "' '" + file.string() +
                                       "' >/dev/null 2>&1"));
  EXPECT_EQ("ok", fixture.checkSequences());
}

TEST(CCPXCPSetupExport, TheForceFlagUsesOptionalCommandsTheDeviceDoesNotList) {
  for (uint8_t force : {0, 1}) {
    SCOPED_TRACE(int(force));
    Fixture fixture("no_processor_info");
    Client client;
    ASSERT_EQ(1, sequenceFile(client, fixture, force)) << client.lastError();
    const std::string file = testsupport::readFile(fixture.xml() / "CCPXCPSequence.xml");
    EXPECT_EQ(force != 0, file.find("<pid>da</pid>") != std::string::npos);
    EXPECT_EQ("ok", fixture.checkSequences());
  }
}

TEST(CCPXCPSetupExport, BadInputSetsTheErrorAndLeavesNothingBehind) {
  struct Case {
    const char* name;
    const char* scenario;
    bool dbc;                  // which operation
    const char* removedInput;  // an input file taken away first
    std::string error;         // the code and the first line of the detail
    std::string reason;        // the detail's second line (XML stands for the input folder)
  };
  const std::string parse = "54 CCPXCPMeasurement.xml & CCPXCPConfiguration.xml";
  // With no schema beside the files nor in the library's folder, the reason names both folders.
  const std::string noSchema = "CCPXCPMeasurement.xml: schema not found: CCPXCPMeasurement.xsd, looked in XML/ "
                               "(No such file or directory), EMPTY/ (No such file or directory)";
  const Case cases[] = {
      {"no configuration file, DBC", "mixed", true, "CCPXCPConfiguration.xml", parse,
       "CCPXCPConfiguration.xml: XML/CCPXCPConfiguration.xml does not exist or has no size"},
      {"no measurement file, sequences", "mixed", false, "CCPXCPMeasurement.xml", parse,
       "CCPXCPMeasurement.xml: XML/CCPXCPMeasurement.xml does not exist or has no size"},
      {"no measurement schema, DBC", "mixed", true, "CCPXCPMeasurement.xsd", parse, noSchema},
      {"no measurement schema, sequences", "mixed", false, "CCPXCPMeasurement.xsd", parse, noSchema},
      // Device 4 fails after device 0's file was made: that file must not stay.
      {"second device fails", "failing", true, nullptr, "55 ", ""},
      {"CCP DAQ list above 255", "ccp_daq_256", false, nullptr, "56 CCPXCPSequence.xml", ""},
      // The DBC files leave such a signal out and list it; a login cannot leave it out.
      {"a signal past its ODT's bytes", "mixed", false, nullptr, "56 CCPXCPSequence.xml", ""},
  };
  testsupport::TempDir empty;
  const testsupport::ScopedEnv schemas("KRNX_SCHEMA_DIR", empty.str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fixture(c.scenario);
    if (c.removedInput != nullptr) fs::remove(fixture.xml() / c.removedInput);
    // A file of an earlier run stays as it was.
    testsupport::writeFile(fixture.dbc() / "CCP___ID1_Motor.dbc", "earlier");
    Client client;
    EXPECT_EQ(0, c.dbc ? dbcFiles(client, fixture) : sequenceFile(client, fixture));
    std::string reason = c.reason;
    for (const auto& [word, folder] : {std::pair<std::string, std::string>{"XML", fixture.xml().string()},
                                       {"EMPTY", empty.str()}})
      for (size_t at = reason.find(word); at != std::string::npos; at = reason.find(word, at + folder.size()))
        reason.replace(at, word.size(), folder);
    EXPECT_EQ(c.error + (reason.empty() ? "" : "\n" + reason), client.lastError());
    EXPECT_EQ(std::vector<std::string>{"CCP___ID1_Motor.dbc"}, fixture.files(fixture.dbc()));
    EXPECT_EQ("earlier", testsupport::readFile(fixture.dbc() / "CCP___ID1_Motor.dbc"));
    EXPECT_FALSE(fs::exists(fixture.xml() / "CCPXCPSequence.xml"));
  }
}

TEST(CCPXCPSetupExport, FalseSignalsOfAnEarlierRunAreEmptiedByAClean) {
  Client client;
  Fixture mixed("mixed");
  ASSERT_EQ(1, dbcFiles(client, mixed));
  ASSERT_FALSE(client.falseSignals().empty());
  // The same devices with the configuration switched off: no file, and the list is empty.
  Fixture clean("mixed");
  std::string configuration = testsupport::readFile(clean.xml() / "CCPXCPConfiguration.xml");
  const std::string on = "<allActive>true</allActive>";
  configuration.replace(configuration.find(on), on.size(), "<allActive>false</allActive>");
  testsupport::writeFile(clean.xml() / "CCPXCPConfiguration.xml", configuration);
  ASSERT_EQ(1, dbcFiles(client, clean));
  EXPECT_TRUE(client.falseSignals().empty());
  EXPECT_TRUE(clean.files(clean.dbc()).empty());
}

TEST(CCPXCPSetupExport, DeviceNamesNeverLeaveTheDbcFolder) {
  Fixture fixture("hostile_names");
  Client client;
  ASSERT_EQ(1, dbcFiles(client, fixture)) << client.lastError();
  // "../up<tab>x" and "a/b\c": separators and control characters become "_".
  EXPECT_EQ((std::vector<std::string>{"CCP___ID1_.._up_x.dbc", "XCP___ID5_a_b_c.dbc"}), fixture.files(fixture.dbc()));
  EXPECT_EQ((std::vector<std::string>{"dbc", "xml"}), fixture.files(fixture.dir.path()));
  EXPECT_EQ("ok", fixture.checkDbc());
}

TEST(CCPXCPSetupExport, NoClientNoFiles) {
  Fixture fixture("mixed");
  EXPECT_EQ(0, createCCPXCPDbcFiles(nullptr, fixture.dbc().c_str(), "", fixture.xml().c_str()));
  EXPECT_EQ(0, createCCPXCPSeqFile(nullptr, "", fixture.xml().c_str(), 0));
  EXPECT_TRUE(fixture.files(fixture.dbc()).empty());
  EXPECT_FALSE(fs::exists(fixture.xml() / "CCPXCPSequence.xml"));
}

}  // namespace
