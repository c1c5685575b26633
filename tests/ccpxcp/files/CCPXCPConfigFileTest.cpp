// The configuration file reader: devices and transports by id, the kinds of transport, the
// keyword texts (exact, reported with their line), lookups of absent ids and the later of two
// entries with the same id.

#include <gtest/gtest.h>

#include "ccpxcp/files/CCPXCPConfigFile.h"
#include "ccpxcp/files/CCPXCPFileTestSupport.h"
#include "config/ConfigTestSupport.h"
#include "support/LogCapture.h"

namespace CCPXCPConfigFileTest {
namespace {

using namespace ccpxcpfiletest;
using namespace ccp_xcp;

struct Read {
  explicit Read(const std::string& body) : paths(folder.configurationPaths()) {
    folder.write("CCPXCPConfiguration.xml", document("CCPXCPConfiguration", body));
    reader = std::make_unique<CCPXCPConfigFile>(&paths);
  }
  Folder folder;
  LoggerConfigPaths paths;
  configtest::CapturedConsole console;
  std::unique_ptr<CCPXCPConfigFile> reader;
};

std::string ccpDevice(const std::string& values) { return "<CCPDevice>" + values + "</CCPDevice>"; }
std::string xcpDevice(const std::string& values) { return "<XCPDevice>" + values + "</XCPDevice>"; }

TEST(CcpXcpConfigFile, DeviceOnACanTransport) {
  const Read r("<CCPConfig>" + ccpDevice("<deviceID>1</deviceID><transportID>3</transportID>") +
               "</CCPConfig><XCPConfig><CANTransport><transportID>3</transportID><channel>2</channel>"
               "<idMaster>100</idMaster><idSlave>101</idSlave><idSlaveType>extended</idSlaveType>"
               "<maxDLC>true</maxDLC></CANTransport></XCPConfig>");
  ASSERT_TRUE(r.reader->isValid());
  const TransportBase* transport = r.reader->getTransport(r.reader->getTransportId(1));
  ASSERT_NE(transport, nullptr);
  EXPECT_EQ(transport->getTransportType(), TK_CAN);
  const auto& can = dynamic_cast<const CANTransport&>(*transport);
  EXPECT_EQ(can.channel, 2);
  EXPECT_EQ(can.idMaster, 100u);
  EXPECT_EQ(can.getIdSlaveCoded(), 0x80000065u);
  EXPECT_TRUE(can.maxDlc);
  EXPECT_EQ(r.reader->getDeviceType(1), DeviceConfigBase::CCP);
}

TEST(CcpXcpConfigFile, OptionalCommandsInOrderPerDevice) {
  const Read r("<CCPConfig>" + ccpDevice("<deviceID>1</deviceID><optCmd>A1</optCmd><optCmd>0B</optCmd>") +
               ccpDevice("<deviceID>2</deviceID>") + "</CCPConfig>");
  ASSERT_TRUE(r.reader->isValid());
  EXPECT_EQ(r.reader->getDevice(1)->optCmdCodes, (std::vector<uint8_t>{0xA1, 0x0B}));
  EXPECT_TRUE(r.reader->getDevice(2)->optCmdCodes.empty());
}

TEST(CcpXcpConfigFile, KeywordsAreExactAndAnUnknownOneInvalidatesTheWholeFile) {
  struct Case {
    const char* what;
    std::string body;
    const char* logged;  // the client-log line, value and line included; null: console only
  };
  const std::string device = "<deviceID>1</deviceID>";
  for (const auto& c : {
           Case{"address granularity",
                "<XCPConfig>" + xcpDevice(device + "<addressGranularity>QWORD</addressGranularity>") + "</XCPConfig>",
                "[CCPXCPConfigFile::AddressGranularityParser::parse] Read unknown address granularity: QWORD -> set "
                "BYTE at line 3"},
           Case{"protocol in capitals",
                "<XCPConfig><EthernetTransport><protocol>TCP</protocol></EthernetTransport></XCPConfig>",
                "[CCPXCPConfigFile::ProtocolTypeParser::parse] Read unknown protocol type: TCP -> set UNKNOWN at line "
                "3"},
           Case{"byte order in lower case",
                "<CCPConfig>" + ccpDevice(device + "<commonByteOrder>intel</commonByteOrder>") + "</CCPConfig>",
                "[CCPXCPConfigFile::EcuByteOrderParser::parse] Read unknown ecuByteOrder: intel -> set Little Endian"},
           Case{"protocol version with a capital V",
                "<CCPConfig>" + ccpDevice(device + "<protocolVersion>V1.0</protocolVersion>") + "</CCPConfig>",
                "Read unknown protocol version: V1.0 at line 3"},
           Case{"empty transport version",
                "<CCPConfig><CCPTransport><transportVersion></transportVersion></CCPTransport></CCPConfig>",
                "Read unknown transport version:  at line 3"},
           Case{"a line break in the text is escaped",
                "<CCPConfig>" + ccpDevice(device + "<protocolByteOrder>Intel\n</protocolByteOrder>") + "</CCPConfig>",
                "Read unknown ecuByteOrder: Intel\\x0a -> set Little Endian at line 4"},
           Case{"identifier type",
                "<CCPConfig><CCPTransport><idMasterType>ext</idMasterType></CCPTransport></CCPConfig>", nullptr},
       }) {
    SCOPED_TRACE(c.what);
    testsupport::LogCapture log;
    // A valid device beside it: an invalid file keeps nothing.
    const Read r("<CCPConfig>" + ccpDevice("<deviceID>7</deviceID>") + "</CCPConfig>");
    ASSERT_TRUE(r.reader->isValid());
    const Read bad(c.body);
    EXPECT_FALSE(bad.reader->isValid());
    EXPECT_EQ(bad.reader->getNumberOfDevices(), 0u);
    EXPECT_EQ(bad.reader->getTransport(0), nullptr);
    if (c.logged) {
      EXPECT_TRUE(log.contains(c.logged)) << ::testing::PrintToString(log.lines());
    }
  }
  const Read tcp(
      "<XCPConfig><EthernetTransport><transportID>1</transportID><protocol>tcp</protocol>"
      "</EthernetTransport></XCPConfig>");
  ASSERT_TRUE(tcp.reader->isValid());
  EXPECT_EQ(dynamic_cast<const EthernetTransport&>(*tcp.reader->getTransport(1)).ipProtocolType, IP_TCP);
}

TEST(CcpXcpConfigFile, LookupsOrderAndTheLaterOfTwoEqualIds) {
  testsupport::LogCapture log;
  const Read r(
      "<CCPConfig><CCPTransport><transportID>5</transportID><a2lBaudrate>1000000</a2lBaudrate>"
      "</CCPTransport>" +
      ccpDevice("<deviceID>9</deviceID><name>first nine</name>") +
      ccpDevice("<deviceID>3</deviceID><name>three</name><seedAndKey>true</seedAndKey>"
                "<seedAndKeyFileName>sk.so</seedAndKeyFileName><seedAndKeyFunctionName>key</seedAndKeyFunctionName>"
                "<seedAndKeyFunctionType>4</seedAndKeyFunctionType>") +
      ccpDevice("<deviceID>9</deviceID><name>second nine</name>") + "</CCPConfig>");
  ASSERT_TRUE(r.reader->isValid());
  ASSERT_EQ(r.reader->getNumberOfDevices(), 2u);
  EXPECT_EQ(r.reader->getDeviceByIndex(0)->deviceId, 3);
  EXPECT_EQ(r.reader->getDeviceByIndex(1)->deviceId, 9);
  EXPECT_EQ(r.reader->getDeviceByIndex(2), nullptr);
  // The later device of an id replaces the earlier one, as stored files expect; it is reported.
  EXPECT_EQ(r.reader->getDeviceName(9), "second nine");
  EXPECT_TRUE(
      log.contains("[CCPXCPConfigFile::endElement] A later device with the key 9 replaces the earlier one at line"));
  // A device without a transport id of its own takes the last one read.
  EXPECT_EQ(r.reader->getTransportId(3), 5);
  EXPECT_TRUE(r.reader->isSeedAndKeyActive(3));
  EXPECT_EQ(r.reader->getSeedAndKeyFileName(3), "sk.so");
  EXPECT_EQ(r.reader->getSeedAndKeyFunctionName(3), "key");
  EXPECT_EQ(r.reader->getSeedAndKeyFunctionType(3), 4);
  // Absent ids.
  EXPECT_EQ(r.reader->getDevice(4), nullptr);
  EXPECT_EQ(r.reader->getDeviceType(4), 2);
  EXPECT_EQ(r.reader->getDeviceName(4), "");
  EXPECT_EQ(r.reader->getProtocolVersion(4), VERSION_UNKNOWN);
  EXPECT_EQ(r.reader->getRxSlaveTimeout(4), 0);
  EXPECT_EQ(r.reader->getTransportId(4), 0);
  EXPECT_FALSE(r.reader->isDeviceActive(4));
  EXPECT_TRUE(r.reader->isCommonByteOrderLE(4));
  EXPECT_TRUE(r.reader->isProtocolByteOrderLE(4));
  EXPECT_FALSE(r.reader->isSeedAndKeyActive(4));
  EXPECT_EQ(r.reader->getSeedAndKeyFunctionType(4), 0);
  EXPECT_EQ(r.reader->getTransport(6), nullptr);
}

}  // namespace
}  // namespace CCPXCPConfigFileTest
