#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "common/LoggerConfigPaths.h"
#include "common/XmlSafety.h"
#include "config/ConfigConsoleLog.h"
#include "device/base/ChannelList.h"
#include "support/TempDir.h"

namespace configtest {

// The project's own schema folder, as the tests find it in the source tree.
inline std::filesystem::path sourceSchemaFolder() {
  const char* root = std::getenv("KRNX_SOURCE_DIR");
  return std::filesystem::path(root ? root : ".") / "data" / "xsd";
}

// A channel list as rows that tests compare with a table: bus, index, sub-type, name.
using ChannelRow = std::tuple<int, int, int, std::string>;

inline std::vector<ChannelRow> rowsOf(const ChannelList& channels) {
  std::vector<ChannelRow> rows;
  for (const Channel& c : channels) rows.emplace_back(c.getChannelType(), c.getIndex(), c.getSubKind(), c.getNameText());
  return rows;
}

// A document in the element form of the logger configuration files.
inline std::string configDocument(const std::string& root, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " xmlns:qdng=\"urn:q\">" + body + "</" + root + ">";
}

// A small whole logger configuration as its etc folder holds it (file name -> text): the two
// index files, general settings, a CAN and a serial channel file with a test tool, channel
// mapping, cluster, CCP/XCP, FPGA and Ethernet files.
inline std::map<std::string, std::string> wholeConfigurationFiles() {
  std::map<std::string, std::string> files;
  auto add = [&](const std::string& name, const std::string& root, const std::string& body) {
    files[name] = configDocument(root, body);
  };
  add("DeviceConfiguration.xml", "qdng:Configuration",
      "<ConfigurationFile><instance>General.xml</instance></ConfigurationFile>"
      "<ConfigurationFile><instance>HighSpeedCAN.xml</instance></ConfigurationFile>"
      "<ConfigurationFile><schema>x.xsd</schema></ConfigurationFile>"
      "<ConfigurationFile><instance>Serial.xml</instance></ConfigurationFile>"
      "<ConfigurationFile><instance>ChannelMapping.xml</instance></ConfigurationFile>"
      "<ConfigurationFile><instance>QLX.xml</instance></ConfigurationFile>"
      "<ConfigurationFile><instance>CCPXCPConfiguration.xml</instance></ConfigurationFile>");
  add("FirmwareConfiguration.xml", "qdng:Configuration",
      "<XSDVersion>3.1</XSDVersion>"
      "<ConfigurationFile><instance>FPGA.xml</instance></ConfigurationFile>"
      "<ConfigurationFile><instance>Ethernet.xml</instance></ConfigurationFile>");
  add("General.xml", "qdng:GeneralConfiguration",
      "<General><name>Bench car</name><timeZone>XXX-1YYY-2</timeZone></General>");
  add("HighSpeedCAN.xml", "qdng:HighSpeedCAN",
      "<Channel><channelID>0</channelID><name>HS1</name></Channel>"
      "<Channel><channelID>1</channelID><name>HS2</name></Channel>");
  add("Serial.xml", "qdng:Serial",
      "<Channel><channelID>2</channelID><name>Tool</name><containerID>7</containerID>"
      "<protocol>TraceClient</protocol></Channel>");
  add("ChannelMapping.xml", "qdng:ChannelMapping",
      "<Mapping><busID>CAN</busID><channelID>1</channelID><mapChannelID>4</mapChannelID></Mapping>");
  add("QLX.xml", "qdng:QLXConfiguration", "<QLXName>Cluster A</QLXName><CANChannelStart>9</CANChannelStart>");
  add("CCPXCPConfiguration.xml", "qdng:CCPXCPConfiguration",
      "<CCPDevice><deviceID>5</deviceID><ecuByteOrder>Intel</ecuByteOrder></CCPDevice>");
  add("FPGA.xml", "qdng:FPGA", "<HighSpeedCAN><configOffset>4</configOffset><channels>0 1</channels></HighSpeedCAN>");
  add("Ethernet.xml", "qdng:FPGAE", "<EthernetSocket><ethernetChannel>100</ethernetChannel></EthernetSocket>");
  return files;
}

// Collects the configuration console lines ("\t" marks a line meant for standard error) while
// it lives, and restores the console afterwards.
class CapturedConsole {
 public:
  CapturedConsole() {
    previous_ = ConfigConsoleLog::setSink([this](bool toStdErr, const std::string& line) {
      lines.push_back(toStdErr ? "\t" + line : line);
    });
  }
  ~CapturedConsole() { ConfigConsoleLog::setSink(previous_); }
  std::vector<std::string> lines;

 private:
  ConfigConsoleLog::Sink previous_;
};

// Points the process-wide default schema folder at a scratch folder (restored afterwards) and
// fills it with the shared schemas.
class ScopedDefaultFolder {
 public:
  explicit ScopedDefaultFolder(const std::filesystem::path& folder) : previous_(XmlSafety::defaultSchemaFolder()) {
    std::filesystem::create_directories(folder);
    for (const char* name : {"Globals.xsd", "CANTypes.xsd"})
      std::filesystem::copy_file(sourceSchemaFolder() / name, folder / name,
                                 std::filesystem::copy_options::overwrite_existing);
    XmlSafety::setDefaultSchemaFolder(folder.string() + "/");
  }
  ~ScopedDefaultFolder() { XmlSafety::setDefaultSchemaFolder(previous_); }

 private:
  std::string previous_;
};

// The paths of a signal configuration read from text: its schema copied into the default schema
// folder (the one a ScopedDefaultFolder set up), the instance named "signals.xml".
inline LoggerConfigPaths signalConfigurationPaths(const std::filesystem::path& defaultSchemaFolder) {
  std::filesystem::copy_file(sourceSchemaFolder() / "SignalConfiguration.xsd",
                             defaultSchemaFolder / "SignalConfiguration.xsd");
  LoggerConfigPaths paths;
  paths.schemaFile = "SignalConfiguration.xsd";
  paths.instanceFile = "signals.xml";
  paths.schemaDirectory = "";
  return paths;
}

}  // namespace configtest
