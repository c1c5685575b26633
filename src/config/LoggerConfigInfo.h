#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/ChannelMapping.h"
#include "common/ChannelStartOffsets.h"
#include "config/ConfigXMLParser.h"
#include "device/base/ChannelList.h"
#include "device/base/TesttoolsChannelList.h"

// What the rest of the library needs to know about a logger from its configuration alone (a
// folder or a ".zip" configuration archive, see ConfigSource): its channels by bus and sub-type,
// test-tool channels, Ethernet spy groups, cluster start offsets and name, channel mapping, time
// zone, configuration name and the byte orders of its CCP/XCP devices. It decides which files are read, in which
// order, and how their results are merged; the XML work is the configuration reader's.
//
// A plain value. readFromPath may run again: it empties the channel table, the test-tool
// channels and the spy groups each time, while fields whose file the new configuration lacks
// keep their values.
class LoggerConfigInfo {
 public:
  LoggerConfigInfo() = default;

  // Reads the configuration at path. True when its index files list at least one file (files
  // that cannot be read, or that hold malformed XML, are logged and skipped); false when there
  // is no readable configuration or its index files list nothing. Never throws.
  bool readFromPath(std::string path);

  // Every channel, list after list in ascending key order (bus id × 256 + sub-type).
  ChannelList getChannelList() const;
  TesttoolsChannelList getTesttoolsChannelList() const { return testtoolsChannels_; }
  const std::vector<ConfigXMLParser::EthernetSpyGroup>& getEthernetSpyGroups() const { return ethernetSpyGroups_; }
  const ChannelStartOffsets& getChannelStartOffsets() const { return channelStartOffsets_; }
  const ChannelMapping& getChannelMapping() const { return channelMapping_; }
  const std::string& getTimeZone() const { return timeZone_; }
  const std::string& getConfigurationName() const { return configurationName_; }
  const std::string& getQLXName() const { return qlxName_; }
  const std::map<uint8_t, bool>& getEcuByteOrders() const { return ecuByteOrders_; }

  // Key of the list a channel is filed in: bus id × 256 + sub-type.
  static int64_t channelListKey(int32_t busId, int32_t subType);
  // Name of a channel made from the firmware's channel-id table: "CAN-HS-1", "FlexRay-1B", ...;
  // empty for buses without one.
  static std::string makeChannelName(int32_t busId, int32_t subType, uint8_t id);

  // Files each channel under its key, in order.
  void addFileChannels(const std::vector<Channel>& channels);
  // Tops the CCP/XCP configuration up to four channels: placeholders on the lowest free
  // indices 0 to 3.
  void addCcpXcpChannels(const std::vector<Channel>& channels);
  bool hasChannelIndex(int64_t key, uint8_t index) const;
  // One config-offset entry of the FPGA file: for each id in order, the first CAN channel of the
  // sub-type whose index plus the offset is the id takes the id as its index and moves to the
  // end of its list.
  void applyConfigOffset(int32_t subType, uint8_t configOffset, const std::vector<uint8_t>& ids);
  // One entry of the firmware's channel-id table: a named channel for each id its list lacks;
  // MOST25 ids make a control and a packet-data channel, MOST150 ids also an Ethernet-packet one.
  // MII ids pair into spy groups: an even id opens the port-forwarding group "Link-<id/2+1>", an
  // odd one joins the last group (or opens its pair's group when there is none yet).
  void addChannelsFromChannelIds(int32_t busId, int32_t subType, const std::vector<uint8_t>& ids);

 private:
  // Reads one listed file with the call's parser and files its results by the file's kind.
  void mergeFile(ConfigXMLParser& parser, const std::string& path);
  // How often mergeFile has the parser read the file at that path.
  static int readsOf(const std::string& path);
  void addToSpyLink(const Channel& channel);

  ChannelStartOffsets channelStartOffsets_;
  ChannelMapping channelMapping_;
  std::map<int64_t, ChannelList> channelsByKey_;
  TesttoolsChannelList testtoolsChannels_;
  std::vector<ConfigXMLParser::EthernetSpyGroup> ethernetSpyGroups_;
  std::string timeZone_;
  std::string configurationName_;
  std::string qlxName_;
  std::map<uint8_t, bool> ecuByteOrders_;
};
