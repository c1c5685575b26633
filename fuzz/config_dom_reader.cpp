// The logger configuration DOM reader on any text: it never crashes, hangs or throws, and never
// opens a file (the text is served from memory under each file name that changes how it is
// read). A failed read leaves a reason.

#include <cstdint>
#include <string>

#include "config/ConfigXMLParser.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ConfigXMLParser parser;
  parser.setFileReader([&text](const std::string&, std::string& bytes, std::string&) {
    bytes = text;
    return true;
  });
  for (const char* name : {"etc/HighSpeedCAN.xml", "etc/MOST150.xml", "etc/Serial.xml", "etc/Other.xml",
                           "etc/CCPXCPConfiguration.xml", "etc/General.xml", "etc/FirmwareConfiguration.xml"}) {
    if (!parser.parseConfigFile(name)) check(!parser.getLastError().empty());
  }
  parser.readConfigurationFileList("etc/DeviceConfiguration.xml");
  parser.readEthernetConfiguration("etc/Ethernet.xml");
  parser.readChannelMapping("etc/ChannelMapping.xml");
  parser.readQLXConfiguration("etc/QLX.xml");
  return 0;
}
