// The CCP/XCP device files of a configuration backup reach the "MDF_CCP_XCP_SIG" writers of
// the logger they belong to: set up the first time, compared later; a writer that cannot take
// them stops the walk with its error text, a writer of an ECU they do not describe is passed
// over.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "ccpxcp/files/CCPXCPConfigFile.h"
#include "ccpxcp/files/CCPXCPMeasurement.h"
#include "client/base/ClientLanguage.h"
#include "clientops/ConversionOutputFiles.h"
#include "clientops/ConversionTraceCore.h"
#include "conversion/manager/ConversionFileContainer.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "conversion/sets/ConversionSet.h"
#include "device/base/Channel.h"
#include "device/base/ChannelTypeCodes.h"
#include "formats/text/QdASCIIFile.h"
#include "mdf/ccpxcp/CcpXcpTestDevices.h"
#include "mdf/ccpxcp/MDFCcpXcpSignalFile.h"
#include "mdf/mdf41/MDFSignalLoggingFile_4_10.h"
#include "messages/core/BusTypeNames.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace CcpXcpForwardingTest {
namespace {

struct EcuFile {
  EcuFile(uint32_t mainboard, uint8_t ecu) {
    auto made = std::make_unique<MDFCcpXcpSignalFile>();
    writer = made.get();
    writer->setMainboardNumber(mainboard);
    wrapper = std::make_unique<ConversionFileWrapper>(std::move(made), MDFCcpXcpSignalFile::formatDescription());
    wrapper->addChannel(Channel(CH_CCPXCP, ecu, 0, "CCP_XCP"));
  }
  MDFCcpXcpSignalFile* writer;
  std::unique_ptr<ConversionFileWrapper> wrapper;
};

}  // namespace

TEST(CcpXcpForwarding, DeviceFilesReachTheWritersOfTheirLogger) {
  ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
  const ccpxcptest::FixtureFiles fixtures;
  ASSERT_TRUE(fixtures.valid());
  const CCPXCPConfigFile& configuration = fixtures.configuration;
  const CCPXCPMeasurement& measurement = fixtures.measurement;

  EcuFile engine(101, 1);
  EcuFile gearbox(102, 2);
  ConversionFileContainer files;
  files.append(engine.wrapper.get());
  files.append(gearbox.wrapper.get());
  std::string error;
  EXPECT_TRUE(ConversionOutputFiles::forwardCcpXcpConfiguration(files, 101, measurement, configuration, error));
  EXPECT_TRUE(engine.writer->isInitialized());
  EXPECT_FALSE(gearbox.writer->isInitialized());
  // Every logger: the engine's writer compares, the gearbox's is set up.
  EXPECT_TRUE(ConversionOutputFiles::forwardCcpXcpConfiguration(files, -1, measurement, configuration, error));
  EXPECT_TRUE(engine.writer->isInitialized());
  EXPECT_TRUE(gearbox.writer->isInitialized());
  EXPECT_TRUE(error.empty());

  EXPECT_FALSE(ConversionOutputFiles::hasNoSource(*engine.wrapper));
}

// A channel the logger's list adds for an ECU the device files do not describe (the list tops
// the CCP/XCP channels up to four) is passed over with a warning, as the signal-logging writer
// passes over such channels: the other ECUs are set up, and nothing blames the configuration.
// Device files that describe the ECU but cannot set it up (a device without its transport)
// still fail, with the writer's text.
TEST(CcpXcpForwarding, AChannelOfNoEcuIsPassedOverAndABrokenDeviceFails) {
  ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
  const ccpxcptest::FixtureFiles fixtures;
  ASSERT_TRUE(fixtures.valid());
  EcuFile placeholder(101, 0);
  EcuFile engine(101, 1);
  EcuFile unknown(101, 9);
  ConversionFileContainer files;
  files.append(placeholder.wrapper.get());
  files.append(engine.wrapper.get());
  files.append(unknown.wrapper.get());
  testsupport::LogCapture log;
  std::string error;
  EXPECT_TRUE(ConversionOutputFiles::forwardCcpXcpConfiguration(files, 101, fixtures.measurement,
                                                                fixtures.configuration, error))
      << error;
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_TRUE(engine.writer->isInitialized());
  for (const EcuFile* file : {&placeholder, &unknown}) {
    EXPECT_FALSE(file->writer->isInitialized());
    EXPECT_TRUE(ConversionOutputFiles::hasNoSource(*file->wrapper));
  }
  EXPECT_EQ(1u, log.count("Cannot find ECU ID = 9 , ignore init.")) << ::testing::PrintToString(log.lines());

  // The engine's device names transport 9, which the configuration lacks.
  const ccpxcpfiletest::Folder broken;
  std::string configuration = testsupport::readFile(ccpxcpfiletest::fixtureFolder() / "CCPXCPConfiguration.xml");
  const std::string engineTransport = "<deviceID>1</deviceID>\n            <transportID>1</transportID>";
  const size_t at = configuration.find(engineTransport);
  ASSERT_NE(at, std::string::npos);
  configuration.replace(at, engineTransport.size(), "<deviceID>1</deviceID>\n            <transportID>9</transportID>");
  broken.write("CCPXCPConfiguration.xml", configuration);
  std::filesystem::copy_file(ccpxcpfiletest::fixtureFolder() / "CCPXCPMeasurement.xml",
                             broken.dir.path() / "CCPXCPMeasurement.xml");
  const LoggerConfigPaths configurationPaths = broken.configurationPaths();
  const LoggerConfigPaths measurementPaths = broken.measurementPaths();
  const CCPXCPConfigFile brokenConfiguration(&configurationPaths);
  const CCPXCPMeasurement measurement(&measurementPaths);
  ASSERT_TRUE(brokenConfiguration.isValid() && measurement.isValid());
  EcuFile brokenEngine(101, 1);
  ConversionFileContainer brokenFiles;
  brokenFiles.append(brokenEngine.wrapper.get());
  EXPECT_FALSE(ConversionOutputFiles::forwardCcpXcpConfiguration(brokenFiles, 101, measurement, brokenConfiguration,
                                                                 error));
  EXPECT_EQ(error, "Failure on MDF file initialization.");
  EXPECT_FALSE(ConversionOutputFiles::hasNoSource(*brokenEngine.wrapper));
}

// A run whose set selects a real ECU's channel and one of no ECU: the real one's file holds its
// records, the other stays empty, and that is no unmet request: nothing of such a channel exists.
// The format still had its file.
TEST(CcpXcpForwarding, AChannelOfNoEcuIsNoOutputTheRunLacks) {
  ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
  const ccpxcptest::FixtureFiles fixtures;
  ASSERT_TRUE(fixtures.valid());
  testsupport::TempDir dir;
  ConversionSet set;
  set.addChannel(CH_CCPXCP, 1, "MDF_CCP_XCP_SIG", 1, 1, 101, false, 0);
  set.addChannel(CH_CCPXCP, 0, "MDF_CCP_XCP_SIG", 2, 1, 101, false, 0);
  const Channel& measured = set.getChannels().at(0).channel;
  const Channel& placeholder = set.getChannels().at(1).channel;
  // The measured ECU's output with a record, named as a run names it.
  ConversionFileWrapper written(std::make_unique<QdASCIIFile>(), QdASCIIFile::formatDescription());
  written.setRequestedFormat("MDF_CCP_XCP_SIG");
  written.addChannel(measured);
  written.setFolder(dir.str());
  ASSERT_TRUE(written.openTemporaryFile());
  written.write(ccpxcptest::dto(1700000000000000ull, ccpxcptest::kDaqCanId, {0, 1, 2, 3}));
  std::string name;
  ASSERT_TRUE(written.renameToFinalName(name));
  ASSERT_TRUE(written.hasProducedData());
  // The other channel's writer, set up from device files that do not describe its ECU.
  auto made = std::make_unique<MDFCcpXcpSignalFile>();
  made->setMainboardNumber(101);
  ConversionFileWrapper empty(std::move(made), MDFCcpXcpSignalFile::formatDescription());
  empty.setRequestedFormat("MDF_CCP_XCP_SIG");
  empty.addChannel(placeholder);
  ConversionFileContainer files;
  files.append(&written);
  files.append(&empty);
  std::string error;
  ASSERT_TRUE(ConversionOutputFiles::forwardCcpXcpConfiguration(files, 101, fixtures.measurement,
                                                                fixtures.configuration, error))
      << error;
  EXPECT_EQ(ConversionTraceCore::unproducedOutputsOf(set, files), std::vector<std::string>{});

  // Without a produced file the format is still missed, with both channels it was asked for.
  ConversionFileContainer onlyEmpty;
  onlyEmpty.append(&empty);
  const std::vector<std::string> missed = ConversionTraceCore::unproducedOutputsOf(set, onlyEmpty);
  ASSERT_EQ(missed.size(), 2u) << ::testing::PrintToString(missed);
  EXPECT_NE(missed[0].find("no record of it was written"), std::string::npos) << missed[0];
  EXPECT_EQ(missed[1].rfind("MDF_CCP_XCP_SIG: no file was written", 0), 0u) << missed[1];
}

// The signal-logging writer takes the files for the CCP/XCP channels of their logger only; a
// logger whose ECUs none of the files describe ends the walk with the ECUs' error lines.
TEST(CcpXcpForwarding, DeviceFilesReachTheSignalLoggingWriter) {
  ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
  const ccpxcptest::FixtureFiles fixtures;
  ASSERT_TRUE(fixtures.valid());
  auto made = std::make_unique<MDFSignalLoggingFile_4_10>();
  MDFSignalLoggingFile_4_10* writer = made.get();
  ConversionFileWrapper wrapper(std::move(made), MDFSignalLoggingFile_4_10::formatDescription());
  Channel engine(BUSID_CCP_XCP, 1, 0, "Engine");
  engine.setMainboardNumber(101, false);
  Channel other(BUSID_CCP_XCP, 2, 0, "Gearbox");
  other.setMainboardNumber(102, false);
  wrapper.addChannel(engine);
  wrapper.addChannel(other);
  ConversionFileContainer files;
  files.append(&wrapper);
  std::string error;
  EXPECT_TRUE(ConversionOutputFiles::forwardCcpXcpConfiguration(files, 101, fixtures.measurement,
                                                                fixtures.configuration, error))
      << error;
  EXPECT_TRUE(writer->isCcpXcpConfigured(101));
  EXPECT_FALSE(writer->isCcpXcpConfigured(102));
  EXPECT_TRUE(ConversionOutputFiles::forwardCcpXcpConfiguration(files, -1, fixtures.measurement,
                                                                fixtures.configuration, error));
  EXPECT_TRUE(writer->isCcpXcpConfigured(102));
}

// A run asks for the configuration backups when an output cannot be written without them: the
// CCP/XCP measurement files always, the signal-logging file when it holds CCP/XCP channels
// (their traffic needs the device files), not for bus channels alone.
TEST(CcpXcpForwarding, OutputsWithCcpXcpChannelsAskForTheBackups) {
  struct Case {
    const char* what;
    bool signalLogging;
    int32_t bus;
    bool needed;
  };
  const Case cases[] = {
      {"CCP/XCP measurement file", false, BUSID_CCP_XCP, true},
      {"signal logging of a CCP/XCP channel", true, BUSID_CCP_XCP, true},
      {"signal logging of a CAN channel", true, BUSID_CAN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ConversionFileWrapper> wrapper;
    if (c.signalLogging)
      wrapper = std::make_unique<ConversionFileWrapper>(std::make_unique<MDFSignalLoggingFile_4_10>(),
                                                        MDFSignalLoggingFile_4_10::formatDescription());
    else
      wrapper = std::make_unique<ConversionFileWrapper>(std::make_unique<MDFCcpXcpSignalFile>(),
                                                        MDFCcpXcpSignalFile::formatDescription());
    wrapper->addChannel(Channel(c.bus, 1, 0, "one"));
    ConversionFileContainer files;
    files.append(wrapper.get());
    std::set<std::string> formats;
    EXPECT_EQ(ConversionOutputFiles::collectFormatsNeedingConfiguration(files, formats), c.needed);
    EXPECT_EQ(formats.size(), c.needed ? 1u : 0u);
  }
}

}  // namespace CcpXcpForwardingTest
