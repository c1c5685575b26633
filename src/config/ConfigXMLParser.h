#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ChannelMapping.h"
#include "common/ChannelStartOffsets.h"
#include "device/base/ChannelList.h"
#include "device/base/TesttoolsChannelList.h"
#include "messages/core/BusTypeNames.h"

namespace rapidxml {
template <class Ch>
class xml_node;
}

// Reads the element-based XML files of a logger configuration ("etc" folder or ".zip"
// archive) into typed channel information: the index files, "General.xml", the firmware
// configuration, the per-bus channel files with their test tools, CCP/XCP byte orders and
// Ethernet spy groups, the FPGA layout, the Ethernet configuration, the channel mapping and
// the cluster file.
//
// Files are recognised by root element and by a few file names; values are always the text of
// child elements, never attributes. Root names keep their "qdng:" prefix as part of the name.
//
// Results accumulate in the parser (see each accessor); a caller copies them out. Channels,
// spy groups and the configuration name describe only the last parseConfigFile.
//
// No reading operation throws: a file that cannot be read, is refused by the XML safety rules
// or is not well-formed answers false (an index file the empty list) and leaves the reason in
// getLastError(). Values that do not fit their field are dropped with a line in getWarnings().
class ConfigXMLParser {
 public:
  struct EthernetSpyGroup {
    bool portForwarding = false;
    std::string name;
    ChannelList channels;  // channel elements inside the group, in document order
  };

  struct ConfigOffsetEntry {
    bussubtype_t subtype;  // CAN transceiver kind: high-speed, multi-transceiver (none) or low-speed
    uint8_t configOffset;
    std::vector<uint8_t> channels;
  };

  struct ChannelIdsForBus {
    busid_t bus;
    bussubtype_t subtype;
    std::vector<uint8_t> channelIds;  // hardware ids in the order read; every read appends
  };

  // Serves a file's bytes for a path the parser was given; false with a reason in error.
  // Lets a caller that already holds a configuration (an opened archive) feed the parser
  // without having each file looked up anew.
  using FileReader = std::function<bool(const std::string& path, std::string& bytes, std::string& error)>;

  ConfigXMLParser();
  ConfigXMLParser(const ConfigXMLParser&) = delete;
  ConfigXMLParser& operator=(const ConfigXMLParser&) = delete;

  // Null restores the built-in reading of folders and ".zip" paths.
  void setFileReader(FileReader reader) { fileReader_ = std::move(reader); }

  // The "instance" names listed by an index file ("qdng:Configuration"), relative to the
  // configuration folder. Empty when the file cannot be read or has another root.
  std::vector<std::string> readConfigurationFileList(const std::string& path);
  // "General.xml", the firmware configuration, the FPGA file or a channel file, chosen by path
  // and root element.
  bool parseConfigFile(const std::string& path);
  bool readEthernetConfiguration(const std::string& path);
  bool readChannelMapping(const std::string& path);
  bool readQLXConfiguration(const std::string& path);

  bool hasEthernetSpyGroups() const { return !ethernetSpyGroups_.empty(); }

  // Of the last parseConfigFile.
  const ChannelList& getChannels() const { return channels_; }
  const std::vector<EthernetSpyGroup>& getEthernetSpyGroups() const { return ethernetSpyGroups_; }
  const std::string& getConfigurationName() const { return configurationName_; }
  // Accumulated over every file read.
  const TesttoolsChannelList& getTesttoolsChannelList() const { return testtoolsChannels_; }
  const std::string& getTimeZone() const { return timeZone_; }
  const std::string& getXSDVersion() const { return xsdVersion_; }
  // Ethernet channel number → 0 socket, 1 protocol channel, 2 EsoTrace channel.
  const std::map<int32_t, int32_t>& getEthernetChannelKinds() const { return ethernetChannelKinds_; }
  const ChannelStartOffsets& getChannelStartOffsets() const { return channelStartOffsets_; }
  const std::string& getQLXName() const { return qlxName_; }
  const ChannelMapping& getChannelMapping() const { return channelMapping_; }
  // CCP/XCP device number → true for Intel (little-endian) ECU byte order.
  const std::map<uint8_t, bool>& getEcuByteOrders() const { return ecuByteOrders_; }
  const std::vector<ConfigOffsetEntry>& getConfigOffsets() const { return configOffsets_; }
  // Keyed by makeChannelKey(bus, sub-type, 0).
  const std::map<uint64_t, ChannelIdsForBus>& getChannelIdsForBus() const { return channelIdsForBus_; }

  // Why the last reading operation failed; empty after one that succeeded.
  const std::string& getLastError() const { return lastError_; }
  // Values dropped because they do not fit, over the parser's life.
  const std::vector<std::string>& getWarnings() const { return warnings_; }

  // Decimal conversion of the configuration files: leading white space skipped, an optional
  // sign and the digits up to the first other character; no digits give 0. Empty when the
  // value does not fit a signed 32-bit number.
  static std::optional<int32_t> toInt32(std::string_view text);

 private:
  using Node = rapidxml::xml_node<char>;

  struct Document;

  bool readFileContent(const std::string& path, std::string& bytes);
  bool loadDocument(const std::string& path, Document& document);
  bool readGeneralConfiguration(const std::string& path);
  void readChannelFile(const std::string& path, Node* root);
  void readTesttoolsChannel(Node* element, const Channel& channel);
  std::string getChannelNumberElement(std::string_view elementName) const;
  bussubtype_t getBusSubtype(std::string_view elementName, std::string_view direction) const;

  bool readFpgaConfiguration(Node* root);
  bool isFpgaConfiguration(Node* root) const;
  void readChannelIds(Node* root, const char* elementName, busid_t bus, bussubtype_t subtype);
  void readConfigOffset(Node* root, const char* elementName, bussubtype_t subtype);
  bool readConfigOffsetAndChannels(Node* element, uint8_t& offset, std::vector<uint8_t>& channels);
  bool readEthernetChannels(Node* root);
  bool readEthernetSockets(Node* root);
  // Appends the numbers of a space-separated "channels" text as bytes.
  void appendChannelIds(std::string_view text, std::vector<uint8_t>& ids);
  // A number element's value; `fallback` when the element is missing, empty (with a warning)
  // when it does not fit.
  std::optional<int32_t> readNumber(Node* parent, const char* childName, int32_t fallback);

  void warn(std::string text) { warnings_.push_back(std::move(text)); }

  std::map<std::string, busid_t, std::less<>> elementTable_;
  std::map<std::string, busid_t, std::less<>> fileTable_;
  std::map<std::string, bussubtype_t, std::less<>> fileSubtypeTable_;

  ChannelList channels_;
  TesttoolsChannelList testtoolsChannels_;
  std::string configurationName_;
  std::string timeZone_;
  std::string xsdVersion_;
  std::map<int32_t, int32_t> ethernetChannelKinds_;
  ChannelStartOffsets channelStartOffsets_;
  std::string qlxName_;
  ChannelMapping channelMapping_;
  std::map<uint8_t, bool> ecuByteOrders_;
  std::vector<ConfigOffsetEntry> configOffsets_;
  std::vector<EthernetSpyGroup> ethernetSpyGroups_;
  std::map<uint64_t, ChannelIdsForBus> channelIdsForBus_;

  FileReader fileReader_;
  std::string lastError_;
  std::vector<std::string> warnings_;
};
