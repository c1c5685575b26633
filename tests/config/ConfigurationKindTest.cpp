/*
 * Checks how numeric configuration kinds turn into display names and how LoggerConfigPaths prints
 * as one information line. The same code goes through the stream printer and through
 * configClassName, which must agree, also on codes without a name. The information line uses these
 * names for its configuration class, so both parts share the fallback "<unknown: 0x..>".
 */
#include "config/ConfigurationKind.h"

#include <iomanip>
#include <sstream>

#include <gtest/gtest.h>

#include "common/LoggerConfigPaths.h"
#include "config/ConfigClassNames.h"
#include "config/LoggerConfigPathsPrint.h"

namespace ConfigurationKindTest {
namespace {

std::string kindText(unsigned code) {
  std::ostringstream os;
  printConfigurationKind(os, code);
  return os.str();
}

TEST(ConfigurationKind, DisplayNamesByFixedCode) {
  const struct {
    unsigned code;
    const char* name;
  } cases[] = {
      {0, "Unknown"},
      {3, "CCP/XCP Configuration"},
      {5, "CCP/XCP Sequence"},
      {16, "Ethernet phy on qV Lito"},
      {34, "FPGA-M qV Fernel"},
      {45, "General"},
      {58, "Eth 100BASE-T1"},
      {67, "Service (QD internal)"},
      {74, "WLAN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kindText(c.code), c.name) << c.code;
    EXPECT_EQ(configClassName(static_cast<uint8_t>(c.code)), c.name) << c.code;
  }
  // The codes are fixed, not alphabetical.
  EXPECT_EQ(static_cast<unsigned>(ConfigurationKind::ETHERNET_100BASE_T1), 58u);
  EXPECT_EQ(static_cast<unsigned>(ConfigurationKind::ETHERNET_LITO_PHY), 16u);
  EXPECT_EQ(static_cast<unsigned>(ConfigurationKind::FPGAMQVFERNEL), 34u);
  EXPECT_EQ(static_cast<unsigned>(ConfigurationKind::WLAN), 74u);
  // Walks the whole table for gaps: a code below the count without a name would give a null
  // pointer here.
  for (unsigned code = 0; code < kConfigurationKindCount; ++code) EXPECT_NE(configurationKindName(code), nullptr);
}

TEST(ConfigurationKind, UnknownCodesInHexLeaveTheStreamAlone) {
  std::ostringstream os;
  // The fill character and number base are set on purpose, so that a printer that changes them and
  // does not put them back is caught: the 255 written next would come out as "ff".
  os << std::setfill('*') << std::dec;
  printConfigurationKind(os, 75u);
  os << ' ' << 255;
  printConfigurationKind(os, 255u);
  EXPECT_EQ(os.str(), "<unknown: 0x4b> 255<unknown: 0xff>");
  EXPECT_EQ(os.fill(), '*');
  EXPECT_EQ(configClassName(200), "<unknown: 0xc8>");
  EXPECT_EQ(configurationKindName(75), nullptr);
}

TEST(LoggerConfigPaths, SchemaDirectoryEscapesEveryBlankOnly) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/opt/x/", "/opt/x/"},
      {"/Program Files/x/", "/Program%20Files/x/"},
      {"/a  b/", "/a%20%20b/"},
      {"/already%20escaped x/", "/already%20escaped%20x/"},
      {"", ""},
  };
  for (const auto& c : cases) {
    LoggerConfigPaths paths;
    // Blanks are replaced one by one, so two in a row give "%20%20". A percent sign is left alone,
    // which keeps text that is already escaped from being escaped twice.
    paths.setSchemaDirectory(c.in);
    EXPECT_EQ(paths.schemaDirectory, c.out) << c.in;
  }
}

TEST(LoggerConfigPaths, InformationLineListsWhatIsSet) {
  LoggerConfigPaths paths;
  paths.xmlNamespace = "urn:x";
  paths.schemaFile = "CCPXCPMeasurement.xsd";
  paths.instanceFile = "CCPXCPMeasurement.xml";
  paths.configurationClass = 4;
  paths.setSchemaDirectory("/s dir/");
  paths.instanceDirectory = "/i/";
  std::ostringstream os;
  printLoggerConfigPaths(os, paths);
  EXPECT_EQ(os.str(),
            "[INFO] namespace: urn:x | schema: CCPXCPMeasurement.xsd | instance: CCPXCPMeasurement.xml"
            " | configuration class: CCP/XCP Measurement | schema directory: /s%20dir/ | instance directory: /i/");

  // Optional items vanish from the line when empty, while each device path gets an item of its
  // own, in list order.
  paths.schemaDirectory.clear();
  paths.instanceDirectory.clear();
  paths.devicePaths = {"/d1/", "/d2/"};
  paths.traceDirectory = "/t/";
  paths.configurationClass = 75;
  std::ostringstream withDevices;
  printLoggerConfigPaths(withDevices, paths);
  EXPECT_EQ(withDevices.str(),
            "[INFO] namespace: urn:x | schema: CCPXCPMeasurement.xsd | instance: CCPXCPMeasurement.xml"
            " | configuration class: <unknown: 0x4b> | device path: /d1/ | device path: /d2/ | trace directory: /t/");

  // Items 1 to 4 always, even when empty.
  LoggerConfigPaths empty;
  // Cleared by hand so that the expected line does not depend on what these members hold by
  // default. The schema file, instance file and class are left as constructed and must be empty
  // and 0.
  empty.xmlNamespace.clear();
  empty.schemaDirectory.clear();
  empty.instanceDirectory.clear();
  std::ostringstream bare;
  printLoggerConfigPaths(bare, empty);
  EXPECT_EQ(bare.str(), "[INFO] namespace:  | schema:  | instance:  | configuration class: Unknown");
}

}  // namespace
}  // namespace ConfigurationKindTest
