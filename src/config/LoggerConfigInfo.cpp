/*
 * Builds the picture of a logger from its configuration files. readFromPath opens the source, lets
 * the parser list the index files, merges the listed files one by one, and then applies what the
 * parser has gathered: config offsets first, the channel-id table second. Channels are filed in
 * lists keyed by bus and sub-type, and the later steps look them up there to renumber them or to
 * add the ones still lacking. Problems go to the client log as warnings, and one bad file does not
 * stop the others.
 */
#include "config/LoggerConfigInfo.h"

#include <exception>
#include <map>
#include <set>

#include "common/ClientLogHandler.h"
#include "config/ConfigSource.h"
#include "messages/core/ChannelKey.h"

namespace {

constexpr const char* kLoggerConfigInfoRead = "LoggerConfigInfo::readFromPath";

void loggerConfigInfoWarn(const std::string& text) {
  ClientLogHandler::log(LogLevel::Warning, kLoggerConfigInfoRead, text);
}

// Matches the name anywhere in the path and with exact case, so a prefix before the file name does
// no harm.
bool loggerConfigInfoNames(const std::string& path, const char* name) { return path.find(name) != std::string::npos; }

}  // namespace

// Bus id 2 with sub-type 7 gives 2 × 256 + 7 = 519. The sub-type is cut to 8 bits, so it cannot
// spill into the bus part.
int64_t LoggerConfigInfo::channelListKey(int32_t busId, int32_t subType) {
  return makeChannelKey(busId, static_cast<uint8_t>(subType), 0);
}

bool LoggerConfigInfo::readFromPath(std::string path) {
  // Whatever a configuration holds, the caller gets an answer: a file that fails ends only
  // itself (below), anything else ends the call here.
  try {
    // Emptied before the source is opened, so a failed open leaves these three empty instead of
    // showing the previous logger's channels.
    channelsByKey_.clear();
    testtoolsChannels_.clear();
    ethernetSpyGroups_.clear();
    ConfigSource source;
    std::string error;
    if (!source.open(path, error)) {
      loggerConfigInfoWarn(error);
      return false;
    }

    // The source reads every file once (one pass over an archive); the parser gets each file's
    // bytes by the path it is asked for, never from the file system. A file's bytes are handed
    // over on their last read, copied only for the files read twice (see mergeFile).
    struct Served {
      // Points into indexBytes or files, which own the bytes; neither may drop or relocate an
      // element while the parser can still ask for it.
      std::string* bytes;
      int readsLeft;
    };
    ConfigXMLParser parser;
    std::map<std::string, std::string> indexBytes;
    std::map<std::string, Served> served;
    parser.setFileReader([&served](const std::string& file, std::string& bytes, std::string& reason) {
      const auto found = served.find(file);
      if (found == served.end() || found->second.readsLeft <= 0) {
        reason = file + (found == served.end() ? ": not a file of the configuration" : ": read already");
        return false;
      }
      // The last permitted read moves the bytes out, which frees the owner's copy early; an
      // earlier read has to copy, or the second read would find nothing.
      if (--found->second.readsLeft == 0)
        bytes = std::move(*found->second.bytes);
      else
        bytes = *found->second.bytes;
      return true;
    });
    const auto listIndexFile = [&](const std::string& indexPath, const std::string& bytes) {
      // The reference stays valid while further index files are added, because a map does not
      // relocate its elements.
      std::string& kept = indexBytes[indexPath] = bytes;
      served[indexPath] = Served{&kept, 1};
      std::vector<std::string> names = parser.readConfigurationFileList(indexPath);
      if (!parser.getLastError().empty()) loggerConfigInfoWarn(parser.getLastError());
      return names;
    };
    std::vector<ConfigSource::ListedFile> files;
    std::vector<std::string> problems;
    const bool listed = source.readConfiguration(listIndexFile, files, problems);
    for (const std::string& problem : problems) loggerConfigInfoWarn(problem);
    if (!listed) return false;
    // Done only once the list is complete: a vector that grew afterwards would leave the stored
    // pointers dangling.
    for (ConfigSource::ListedFile& file : files) served[file.path] = Served{&file.bytes, readsOf(file.path)};

    // In path order, each file once: that order decides the order of channels and spy groups.
    for (const ConfigSource::ListedFile& file : files) {
      try {
        mergeFile(parser, file.path);
      } catch (const std::exception& e) {
        loggerConfigInfoWarn(file.path + ": skipped: " + e.what());
      } catch (...) {
        loggerConfigInfoWarn(file.path + ": skipped: unreadable configuration file");
      }
    }
    // Offsets need the CAN channels of all files and must come before the id table. With offset 4,
    // a file's channel 0 becomes 4 here, so id 4 of the table finds it present; in the other order
    // the table would add a second channel 4.
    for (const ConfigXMLParser::ConfigOffsetEntry& entry : parser.getConfigOffsets())
      applyConfigOffset(entry.subtype, entry.configOffset, entry.channels);
    for (const auto& [key, entry] : parser.getChannelIdsForBus())
      addChannelsFromChannelIds(entry.bus, entry.subtype, entry.channelIds);
    testtoolsChannels_ = parser.getTesttoolsChannelList();
    ecuByteOrders_ = parser.getEcuByteOrders();
    for (const std::string& warning : parser.getWarnings()) loggerConfigInfoWarn(path + ": " + warning);
    return true;
  } catch (const std::exception& e) {
    loggerConfigInfoWarn(path + ": " + e.what());
  } catch (...) {
    loggerConfigInfoWarn(path + ": configuration not read");
  }
  return false;
}

// Has to agree with mergeFile: these two kinds are read by parseConfigFile and again by their own
// reader. A count too low makes the second read fail with "read already".
int LoggerConfigInfo::readsOf(const std::string& path) {
  return loggerConfigInfoNames(path, "QLX.xml") || loggerConfigInfoNames(path, "ChannelMapping.xml") ? 2 : 1;
}

void LoggerConfigInfo::mergeFile(ConfigXMLParser& parser, const std::string& path) {
  // A file that cannot be read or is not well-formed is left out; the rest still counts.
  if (!parser.parseConfigFile(path)) {
    loggerConfigInfoWarn(parser.getLastError() + " (file skipped)");
    return;
  }
  // No return here, unlike the two kinds below: a General file can also supply a configuration
  // name, spy groups and channels.
  if (loggerConfigInfoNames(path, "General.xml")) timeZone_ = parser.getTimeZone();
  // The cluster and mapping files are read a second time by their own readers (readsOf).
  if (loggerConfigInfoNames(path, "QLX.xml")) {
    if (parser.readQLXConfiguration(path)) {
      channelStartOffsets_ = parser.getChannelStartOffsets();
      qlxName_ = parser.getQLXName();
    } else {
      loggerConfigInfoWarn(parser.getLastError());
    }
    return;
  }
  if (loggerConfigInfoNames(path, "ChannelMapping.xml")) {
    if (parser.readChannelMapping(path))
      channelMapping_ = parser.getChannelMapping();
    else
      loggerConfigInfoWarn(parser.getLastError());
    return;
  }
  // An empty name does not erase an earlier one; among several files with a name, the last in path
  // order wins.
  if (!parser.getConfigurationName().empty()) configurationName_ = parser.getConfigurationName();
  const std::vector<ConfigXMLParser::EthernetSpyGroup>& groups = parser.getEthernetSpyGroups();
  ethernetSpyGroups_.insert(ethernetSpyGroups_.end(), groups.begin(), groups.end());
  addFileChannels(parser.getChannels());
  if (loggerConfigInfoNames(path, "CCPXCPConfiguration.xml")) addCcpXcpChannels(parser.getChannels());
}

ChannelList LoggerConfigInfo::getChannelList() const {
  ChannelList all;
  for (const auto& [key, list] : channelsByKey_) all.insert(all.end(), list.begin(), list.end());
  return all;
}

void LoggerConfigInfo::addFileChannels(const std::vector<Channel>& channels) {
  for (const Channel& channel : channels)
    channelsByKey_[channelListKey(channel.getChannelType(), channel.getSubKind())].push_back(channel);
}

// Channels with indices 1 and 5 get placeholders 0 and 2, which makes four. Placeholders carry
// sub-type 0 and an empty name, and they are filed after the file's own channels.
void LoggerConfigInfo::addCcpXcpChannels(const std::vector<Channel>& channels) {
  constexpr size_t kChannels = 4;
  if (channels.size() >= kChannels) return;
  std::set<uint8_t> taken;
  for (const Channel& channel : channels) taken.insert(channel.getIndex());
  std::vector<Channel> placeholders;
  for (uint8_t index = 0; index < kChannels && channels.size() + placeholders.size() < kChannels; ++index)
    if (!taken.count(index)) placeholders.emplace_back(BUSID_CCP_XCP, index, 0, std::string());
  addFileChannels(placeholders);
}

bool LoggerConfigInfo::hasChannelIndex(int64_t key, uint8_t index) const {
  auto it = channelsByKey_.find(key);
  if (it == channelsByKey_.end()) return false;
  for (const Channel& channel : it->second)
    if (channel.getIndex() == index) return true;
  return false;
}

void LoggerConfigInfo::applyConfigOffset(int32_t subType, uint8_t configOffset, const std::vector<uint8_t>& ids) {
  auto found = channelsByKey_.find(channelListKey(BUSID_CAN, subType));
  // Looked up with find, so a sub-type without channels does not gain an empty list.
  if (found == channelsByKey_.end()) return;
  ChannelList& list = found->second;
  for (uint8_t id : ids) {
    // Compared as integers: an index plus offset beyond 255 matches no id.
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (int{it->getIndex()} + int{configOffset} != int{id}) continue;
      Channel moved = *it;
      moved.setIndex(id);
      list.erase(it);
      // Moving the channel to the end lets channels not yet renumbered be found first. With offset
      // 1, indices 0, 1 and ids 1, 2, the first step gives 1 (old), 1 (moved); id 2 then takes the
      // old one, leaving 1, 2.
      list.push_back(std::move(moved));
      // The erased iterator is no longer valid, so the search must end here; it also limits each
      // id to one channel.
      break;
    }
  }
}

void LoggerConfigInfo::addChannelsFromChannelIds(int32_t busId, int32_t subType, const std::vector<uint8_t>& ids) {
  const int64_t key = channelListKey(busId, subType);
  ChannelList& list = channelsByKey_[key];
  for (uint8_t id : ids) {
    // Looks at the list as it grows, so an id repeated in the table is skipped just like one known
    // from a file.
    if (hasChannelIndex(key, id)) continue;
    Channel channel(busId, id, subType, makeChannelName(busId, subType, id));
    // MOST ids without a sub-type stand for all channel kinds of the ring, kept in one list.
    if (subType == 0 && (busId == BUSID_MOST25 || busId == BUSID_MOST150)) {
      const std::vector<int32_t> kinds =
          busId == BUSID_MOST25 ? std::vector<int32_t>{1, 3} : std::vector<int32_t>{1, 3, 4};
      for (int32_t kind : kinds) {
        channel.setSubKind(kind);
        // Filed under the key of sub-type 0 although each channel carries its own kind, so a
        // search under the kind's key does not find it.
        list.push_back(channel);
      }
      continue;
    }
    list.push_back(channel);
    // Reached only for ids that were added above; an MII channel already in the list does not
    // enter a link again.
    if (busId == BUSID_MII) addToSpyLink(channel);
  }
}

void LoggerConfigInfo::addToSpyLink(const Channel& channel) {
  const uint8_t id = channel.getIndex();
  // An odd id with no group before it opens the group its even partner would have opened.
  if (id % 2 == 0 || ethernetSpyGroups_.empty()) {
    ConfigXMLParser::EthernetSpyGroup group;
    group.portForwarding = true;
    group.name = "Link-" + std::to_string(unsigned{id} / 2 + 1);
    ethernetSpyGroups_.push_back(std::move(group));
  }
  // Joins the last group whatever its number, so an odd id is expected directly after its even
  // partner. Ids 0, 1, 2 give Link-1 with two channels and Link-2 with one.
  ethernetSpyGroups_.back().channels.push_back(channel);
}

std::string LoggerConfigInfo::makeChannelName(int32_t busId, int32_t subType, uint8_t id) {
  const std::string n = std::to_string(unsigned{id} + 1);
  switch (busId) {
    case BUSID_CAN:
      return std::string("CAN-") + (subType == 7 ? "LS-" : "HS-") + n;
    case BUSID_SERIAL:
      return "Serial-" + n;
    case BUSID_FLEXRAY:
      // Two ids share a number, one for each FlexRay channel: id 0 is 1A, id 1 is 1B and id 2 is
      // 2A.
      return "FlexRay-" + std::to_string((unsigned{id} + 2) / 2) + (id % 2 == 0 ? "A" : "B");
    case BUSID_LIN:
      return "LIN-" + n;
    case BUSID_ETHERNET:
      return "Ethernet-" + n;
    case BUSID_CAMERA:
      return "Camera-" + n;
    case BUSID_ANALOG:
      return "Analog-" + n;
    case BUSID_GPIO:
      return "DigitalIn-" + n;
    case BUSID_GPS:
      return n;
    case BUSID_MII:
      return "EthernetSpy-" + n;
    default:
      return {};
  }
}
