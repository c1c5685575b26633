// The fixture files of four ECUs (CCP on CAN, XCP on CAN, CAN FD and Ethernet): accepted by two
// independent validators against our schemas, read, combined per device and printed; the
// print is compared with a dump written by hand from the printed forms of the model.

#include <sstream>

#include <gtest/gtest.h>

#include "ccpxcp/OwnedMaps.h"
#include "ccpxcp/files/CCPXCPConfigFile.h"
#include "ccpxcp/files/CCPXCPMeasurement.h"
#include "config/ConfigTestSupport.h"
#include "ccpxcp/files/CCPXCPFileTestSupport.h"
#include "support/LogCapture.h"

namespace CCPXCPFixturesTest {
namespace {

using namespace ccpxcpfiletest;
using namespace ccp_xcp;

// Checks one pair of fixture files at three depths: against the schemas, through a full read,
// combine and print pass, and in the text frame of the readers' own summaries. The two reading
// tests copy fixtures into a Folder of their own and give each reader the address of a named paths
// object declared before it. In the combine pass the configuration drives the walk: its devices
// are looked up by id in the measurement, merged according to their type and printed with their
// transport.
TEST(CcpXcpFixtures, ValidateWithIndependentValidators) {
  for (const char* name : {"CCPXCPConfiguration", "CCPXCPMeasurement"}) {
    SCOPED_TRACE(name);
    // An empty result means acceptance; comparing the string itself makes a failure print what was
    // returned.
    EXPECT_EQ(independentValidation(schemaFolder() / (std::string(name) + ".xsd"),
                                    fixtureFolder() / (std::string(name) + ".xml")),
              "");
  }
}

std::string transportText(const TransportBase& transport) {
  std::ostringstream out;
  // The chain stops at the first printer that returns true, so the order decides for an object
  // that several would accept.
  const bool printed = printAs<EthernetTransport>(out, transport) || printAs<CANFDTransport>(out, transport) ||
                       printAs<CANTransport>(out, transport) || printAs<CCPTransport>(out, transport);
  // EXPECT, because ASSERT returns without a value and does not compile in a function that returns
  // a string.
  EXPECT_TRUE(printed);
  return out.str();
}

TEST(CcpXcpFixtures, ReadCombinePerDeviceAndPrint) {
  Folder folder;
  fs::copy_file(fixtureFolder() / "CCPXCPConfiguration.xml", folder.dir.path() / "CCPXCPConfiguration.xml");
  fs::copy_file(fixtureFolder() / "CCPXCPMeasurement.xml", folder.dir.path() / "CCPXCPMeasurement.xml");
  // Both captures start before the readers, whose constructors do the reading.
  testsupport::LogCapture log;
  configtest::CapturedConsole console;
  const LoggerConfigPaths configurationPaths = folder.configurationPaths();
  const LoggerConfigPaths measurementPaths = folder.measurementPaths();
  const CCPXCPConfigFile configuration(&configurationPaths);
  const CCPXCPMeasurement measurement(&measurementPaths);
  ASSERT_TRUE(configuration.isValid()) << ::testing::PrintToString(console.lines);
  ASSERT_TRUE(measurement.isValid()) << ::testing::PrintToString(console.lines);
  EXPECT_EQ(configuration.getBackupArchive(), "bench_car_2024.zip");
  EXPECT_TRUE(configuration.isAllActive());
  ASSERT_EQ(configuration.getNumberOfDevices(), 4u);
  // The loop below walks only the configuration, so this count is what reveals a surplus
  // measurement device.
  ASSERT_EQ(measurement.getNumberOfDevices(), 4u);

  std::ostringstream dump;
  for (uint64_t i = 0; i < configuration.getNumberOfDevices(); ++i) {
    const DeviceConfigBase* configDevice = configuration.getDeviceByIndex(i);
    // Matched by id, not by index, so the two files may list their devices in different orders.
    const DeviceConfigBase* measureDevice = measurement.getMeasureDevice(configDevice->deviceId);
    ASSERT_NE(measureDevice, nullptr);
    // Widened because a stream writes an 8-bit integer as a character, not as a number.
    dump << "device " << unsigned{configDevice->deviceId} << "\n";
    if (configDevice->getDeviceType() == DeviceConfigBase::CCP) {
      // The measurement device comes first; both parameters take a base pointer, so swapped
      // arguments would still compile.
      const auto combined = CCPXCPMeasurement::combineToNewCCPDevice(measureDevice, configDevice);
      ASSERT_NE(combined, nullptr);
      dump << *combined << "\n";
    } else {
      const auto combined = CCPXCPMeasurement::combineToNewXCPDevice(measureDevice, configDevice);
      ASSERT_NE(combined, nullptr);
      dump << *combined << "\n";
    }
    const TransportBase* transport = configuration.getTransport(configuration.getTransportId(configDevice->deviceId));
    ASSERT_NE(transport, nullptr);
    dump << transportText(*transport) << "\n----\n";
  }
  EXPECT_EQ(dump.str(), testsupport::readFile(fixtureFolder() / "combined_devices.expected"));
  // Nothing in the fixtures is worth a warning.
  EXPECT_EQ(log.count("[WARNING]"), 0u) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(log.count("[ERROR]"), 0u) << ::testing::PrintToString(log.lines());
}

TEST(CcpXcpFixtures, Summaries) {
  Folder folder;
  fs::copy_file(fixtureFolder() / "CCPXCPConfiguration.xml", folder.dir.path() / "CCPXCPConfiguration.xml");
  const LoggerConfigPaths configurationPaths = folder.configurationPaths();
  const CCPXCPConfigFile configuration(&configurationPaths);
  std::ostringstream summary;
  configuration.printConfiguration(summary);
  const std::string text = summary.str();
  // rfind from position 0 can match only at the start, so 0 means "begins with" and a missing
  // prefix gives npos.
  EXPECT_EQ(text.rfind("[INFO] ==================== CCP XCP configuration ===================\n"
                       "[INFO] backup archive: bench_car_2024.zip\n[INFO] General:\n[INFO] ccp_xcp::Condition\n"
                       "[INFO] active=true\n[INFO] All device items:\n[DEBUG] ccp_xcp::CCPDeviceConfig\n",
                       0),
            0u);
  // The text spans the end of one device and the start of the next, which fixes their order and
  // the separator too.
  EXPECT_NE(text.find("ecuAddress=512\n[INFO] *********************\n\n[DEBUG] ccp_xcp::XCPDeviceConfig\n"),
            std::string::npos);
  EXPECT_NE(text.find("pidOffSupported=false\n[INFO] *********************\n\n[INFO] CANTransport items:\n"
                      "[DEBUG] ccp_xcp::CCPTransport\n"),
            std::string::npos);
  EXPECT_NE(text.find("hostMask=255.255.255.0\n[INFO] *********************\n\n"
                      "[INFO] ==================== End of CCP XCP configuration ====================\n"),
            std::string::npos);

  // An empty measurement file: header, archive, no devices, end.
  folder.write("CCPXCPMeasurement.xml", document("CCPXCPMeasurement", ""));
  const LoggerConfigPaths measurementPaths = folder.measurementPaths();
  // Built only after the write above, since construction reads the file.
  const CCPXCPMeasurement measurement(&measurementPaths);
  ASSERT_TRUE(measurement.isValid());
  std::ostringstream empty;
  measurement.printConfiguration(empty);
  EXPECT_EQ(empty.str(),
            "[INFO] ==================== CCP XCP measurement ===================\n[INFO] backup archive: \n"
            "[INFO] Device Items[0]:\n[INFO] ==================== End of CCP XCP measurement ====================\n");
}

}  // namespace
}  // namespace CCPXCPFixturesTest
