/*
 * Checks the reader of the complex filter XML configuration, from schema validation through
 * filters, signals and channels to its printed form. The reader does its work in the constructor,
 * so each test prepares the paths, and any log or console capture, before creating it. Its first
 * argument decides who owns signal creation: with true it only lists signal keys, with false it
 * also makes the signals and enters them in the registry. Input comes either from the fixture
 * folder or from a small body that the test writes into a temporary one.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "common/LoggerConfigPaths.h"
#include "common/XmlSafety.h"
#include "config/ConfigConsoleLog.h"
#include "filter/complex/ComplexFilterConfigFile.h"
#include "filter/signals/AnalogSignal.h"
#include "filter/signals/BaseSignal.h"
#include "filter/signals/CANSignal.h"
#include "filter/signals/DigitalSignal.h"
#include "filter/signals/KeyboardSignal.h"
#include "filter/signals/SignalClassFactory.h"
#include "filter/signals/SignalRegistry.h"
#include "messages/core/BusTypeNames.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace ComplexFilterConfigFileTest {

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

const fs::path kFixture = fs::path(KRNX_SOURCE_DIR_TESTS) / "filter" / "complex" / "fixtures";
// The trailing slash matters, as file names are appended to this text directly.
const std::string kSchemas = std::string(KRNX_SOURCE_DIR) + "/data/xsd/";

// The default schema folder is process-wide state. The constructor saves the old value in the
// initializer list, before its body replaces it, and the destructor puts it back so that other
// suites see no change.
class ConfigFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SignalClassFactory::installProcessFactory(); }
  ConfigFile() : previousSchemas_(XmlSafety::defaultSchemaFolder()) { XmlSafety::setDefaultSchemaFolder(kSchemas); }
  ~ConfigFile() override { XmlSafety::setDefaultSchemaFolder(previousSchemas_); }

  // The paths of the configuration in folder's "etc/".
  static LoggerConfigPaths pathsOf(const fs::path& folder) {
    LoggerConfigPaths paths;
    paths.configurationClass = 8;
    paths.instanceFile = "ComplexFilter.xml";
    paths.schemaFile = "ComplexFilter.xsd";
    paths.instanceDirectory = (folder / "etc").string() + "/";
    paths.setSchemaDirectory(kSchemas);
    return paths;
  }
  // A configuration of the given body in a folder of its own.
  LoggerConfigPaths written(const std::string& body) {
    // Each call overwrites the same file, so a loop has to create a new reader after each call to
    // see the new body.
    testsupport::writeFile(dir.path() / "etc" / "ComplexFilter.xml",
                           "<?xml version=\"1.0\"?>\n<ComplexFilterConfiguration xmlns=\"" +
                               std::string(kConfigurationNamespaceUri) + "\">" + body +
                               "</ComplexFilterConfiguration>\n");
    return pathsOf(dir.path());
  }

  TempDir dir;
  // Signals remove their names from the registry when they are destroyed, so it has to outlive
  // each reader and each set of taken signals. As a fixture member it is destroyed after the
  // locals of a test.
  signalRegistry_t registry;

 private:
  std::string previousSchemas_;
};

TEST_F(ConfigFile, TheFixtureValidatesAgainstTheSchema) {
  // Exit code 0 means the file is valid. The check needs xmllint on the path: without it the shell
  // returns another code and the test fails.
  EXPECT_EQ(testsupport::runCommand("xmllint --noout --nonet --schema '" + kSchemas + "ComplexFilter.xsd' '" +
                                    (kFixture / "etc" / "ComplexFilter.xml").string() + "' 2>/dev/null"),
            0);
}

TEST_F(ConfigFile, ReadsFiltersInDocumentOrderWithTheirSignalKeys) {
  testsupport::LogCapture log;
  const LoggerConfigPaths paths = pathsOf(kFixture);
  ComplexFilterConfigFile config(true, &paths, &registry);
  ASSERT_TRUE(config.isValid());
  EXPECT_EQ(config.getVersion(), "1.2");
  EXPECT_TRUE(config.getIsActive());
  EXPECT_EQ(config.getRingBufferSize(), 50);
  const auto& filters = config.getFilters();
  ASSERT_EQ(filters.size(), 3u);
  EXPECT_EQ(filters[0].name, "fast");
  // The index counts from 1 although the vector counts from 0.
  EXPECT_EQ(filters[0].index, 1u);
  EXPECT_TRUE(filters[0].active);
  EXPECT_TRUE(filters[0].edgeTriggering);
  EXPECT_EQ(filters[0].sampleRate, 100u);
  EXPECT_EQ(filters[0].format, 0);
  EXPECT_EQ(filters[0].pre, 2u);
  EXPECT_EQ(filters[0].post, 3u);
  EXPECT_EQ(filters[0].fileInfix, "speed");
  EXPECT_EQ(filters[0].signals, (std::vector<std::string>{"CAN.signal7", "DI.3"}));
  // An item on an unsupported bus is logged and left out of the signal keys, while the filter and
  // the rest of the file stay valid.
  EXPECT_TRUE(log.contains("unsupported bus id 6 (Ethernet)"));
  EXPECT_EQ(filters[1].name, "off");
  EXPECT_FALSE(filters[1].active);
  EXPECT_EQ(filters[1].format, 1);
  EXPECT_EQ(filters[2].name, "door");
  EXPECT_FALSE(filters[2].edgeTriggering);  // "TRUE" is not true
  EXPECT_EQ(filters[2].format, 3);
  EXPECT_EQ(filters[2].signals, std::vector<std::string>{"LIN.signal2"});
  // The caller manages the signals: none are made, no channels listed.
  EXPECT_TRUE(registry.byName.empty());
  EXPECT_TRUE(config.getChannels().empty());
  EXPECT_EQ(config.getBackupArchive(), "backup_0001.zip");
}

TEST_F(ConfigFile, MakesTheRunsSignalsAndHandsThemOver) {
  testsupport::LogCapture log;
  ComplexFilterSignals taken;
  {
    // The inner scope ends the reader before the taken signals are checked, which shows that they
    // do not depend on it.
    const LoggerConfigPaths paths = pathsOf(kFixture);
    ComplexFilterConfigFile config(false, &paths, &registry);
    ASSERT_TRUE(config.isValid());
    // The sections' signals, the key of the active event and its analog input; not the keys
    // and inputs of the inactive filter, not a key the conversion map lacks, not DI.300.
    for (const char* name : {"CAN.signal7", "LIN.signal2", "AI.0", "DI.3", "RC.TRG", "AI.4"})
      EXPECT_NE(BaseSignal::findSignal(name, &registry), nullptr) << name;
    for (const char* name : {"RC.F3", "DI.9", "RC.F12", "DI.300"})
      EXPECT_EQ(BaseSignal::findSignal(name, &registry), nullptr) << name;
    EXPECT_NE(dynamic_cast<KeyboardSignal*>(BaseSignal::findSignal("RC.TRG", &registry)), nullptr);
    EXPECT_NE(dynamic_cast<AnalogSignal*>(BaseSignal::findSignal("AI.4", &registry)), nullptr);
    EXPECT_NE(dynamic_cast<CANSignal*>(BaseSignal::findSignal("CAN.signal7", &registry)), nullptr);
    EXPECT_TRUE(log.contains("key 'RC.F12' not found in conversion map"));
    EXPECT_TRUE(log.contains("input 'DI.300' out of range (0 to 255)"));
    // The unmapped key and the out-of-range input are counted as problems, yet the configuration
    // stays valid.
    EXPECT_EQ(config.getProblems().size(), 2u);
    // Channels of the sections and of the event's own input.
    const std::map<int32_t, std::set<uint8_t>> channels = {
        {BUSID_CAN, {0}}, {BUSID_LIN, {1}}, {BUSID_ANALOG, {0, 4}}, {BUSID_GPIO, {3}}};
    // The maps are compared whole, so an extra bus or channel fails as well. Analog channel 0
    // comes from AI.0 and channel 4 from the event's AI.4; the key RC.TRG adds no channel.
    EXPECT_EQ(config.getChannels(), channels);
    taken = config.takeSignals();
  }
  // The reader is gone; its signals live on with whoever took them.
  EXPECT_EQ(taken.size(), 6u);
  EXPECT_NE(BaseSignal::findSignal("CAN.signal7", &registry), nullptr);
  { ComplexFilterSignals gone = std::move(taken); }
  EXPECT_TRUE(registry.byName.empty());
}

// The counterpart of the handover: without takeSignals the reader stays the owner.
TEST_F(ConfigFile, AReaderThatKeepsItsSignalsDestroysThemWithItself) {
  {
    const LoggerConfigPaths paths = pathsOf(kFixture);
    ComplexFilterConfigFile config(false, &paths, &registry);
    EXPECT_FALSE(registry.byName.empty());
  }
  EXPECT_TRUE(registry.byName.empty());
}

struct InvalidCase {
  const char* label;
  const char* body;
  const char* logged;
};

TEST_F(ConfigFile, InvalidFilesLeaveNoFilters) {
  // Bus names are matched by case, so "Can" is refused where "CAN" is accepted.
  const std::vector<InvalidCase> cases = {
      {"item without bus", "<Filter><name>a</name><type><item signal=\"1\"/></type></Filter>",
       "missing required attribute 'bus'"},
      {"unknown bus", "<Filter><name>a</name><type><item bus=\"Can\" signal=\"1\"/></type></Filter>",
       "invalid attribute value for attribute 'bus'"},
      {"item without signal", "<Filter><name>a</name><type><item bus=\"CAN\"/></type></Filter>",
       "missing required attribute 'signal'"},
      {"signal not a number", "<Filter><name>a</name><type><item bus=\"CAN\" signal=\"x1\"/></type></Filter>",
       "invalid attribute value for attribute 'signal'"},
      {"unknown format", "<Filter><name>a</name><format>MDF4.1</format></Filter>", "read unknown file format: MDF4.1"},
      {"schema", "<Filter><colour>red</colour></Filter>", ""},
  };
  for (const InvalidCase& c : cases) {
    testsupport::LogCapture log;
    std::vector<std::string> console;
    // The sink writes to a vector local to this iteration. It has to be replaced by the previous
    // one before the vector goes away, or a later console line would reach a dead object. The
    // checks in between are EXPECT, which do not return early, so the restore is always reached.
    const ConfigConsoleLog::Sink previous =
        ConfigConsoleLog::setSink([&console](bool, const std::string& line) { console.push_back(line); });
    const LoggerConfigPaths paths = written(c.body);
    ComplexFilterConfigFile config(false, &paths, &registry);
    EXPECT_FALSE(config.isValid()) << c.label;
    EXPECT_TRUE(config.getFilters().empty()) << c.label;
    // The reader is still alive here, so an empty registry means that it holds no signals, not
    // that they were destroyed with it.
    EXPECT_TRUE(registry.byName.empty()) << c.label;
    ConfigConsoleLog::setSink(previous);
    // The reason for a refusal may arrive in the log or on the console; either one is enough.
    bool logged = log.contains(c.logged);
    for (const std::string& line : console) logged = logged || line.find(c.logged) != std::string::npos;
    EXPECT_TRUE(logged) << c.label;
  }
}

// Format names ignore case, and MDF and MDF_SORTED share code 0. The edge flag is stricter: "yes"
// gives false without making the file invalid. The filters here have no name and are still read.
TEST_F(ConfigFile, FormatsAndFlagsFollowTheirTables) {
  const std::vector<std::pair<const char*, int32_t>> formats = {
      {"MDF", 0}, {"MDF_SORTED", 0}, {"mdf", 0}, {"csv", 1}, {"RAW", 2}, {"Qdt", 3}};
  for (const auto& [text, code] : formats) {
    const LoggerConfigPaths paths = written("<Filter><format>" + std::string(text) +
                                            "</format><edgeTriggering>yes</edgeTriggering></Filter>");
    ComplexFilterConfigFile config(true, &paths, &registry);
    // ASSERT rather than EXPECT, because the next lines index the first filter.
    ASSERT_EQ(config.getFilters().size(), 1u) << text;
    EXPECT_EQ(config.getFilters()[0].format, code) << text;
    EXPECT_FALSE(config.getFilters()[0].edgeTriggering);
  }
}

TEST_F(ConfigFile, PrintListsTheWholeConfiguration) {
  const LoggerConfigPaths paths = pathsOf(kFixture);
  ComplexFilterConfigFile config(false, &paths, &registry);
  std::ostringstream text;
  text << config;
  const std::string s = text.str();
  // Each line is searched for on its own, so their order is not checked. The event text keeps
  // RC.F12 although no signal is made for that key, and each channel number is followed by a
  // space, the last one too.
  for (const char* line :
       {"[INFO] ================== Complex Filter configuration ==================\n",
        "[INFO] backup archive: backup_0001.zip\n", "[INFO] Active: true\n", "[INFO] ringBuffer size = 50%\n",
        "[INFO] Version: '1.2'\n", "[INFO] no FlexRay signals configured\n",
        "[INFO] [ Filter | index=1 | name=fast | active=true | sampleRate=100 | trigger=edge | fileInfix=speed | "
        "format=MDF | pre=2 | post=3 | event=CAN.signal7 > 50 && RC.TRG == pressed || AI.4 > 12000 || RC.F12 == "
        "pressed | CAN.signal7,DI.3\n",
        "[INFO] Analog: 0 4 \n", "[INFO] CAN: 0 \n",
        "[INFO] ==================== End of configuration ====================\n"})
    EXPECT_NE(s.find(line), std::string::npos) << line;
}

// Nothing calls written here, so the temporary folder holds no configuration. The constructor must
// report this through isValid and not throw.
TEST_F(ConfigFile, AMissingFileIsInvalid) {
  const LoggerConfigPaths paths = pathsOf(dir.path());
  ComplexFilterConfigFile config(false, &paths, &registry);
  EXPECT_FALSE(config.isValid());
  EXPECT_TRUE(config.getFilters().empty());
}

}  // namespace

}  // namespace ComplexFilterConfigFileTest
