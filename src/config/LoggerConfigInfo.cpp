#include "config/LoggerConfigInfo.h"

#include <exception>
#include <set>

#include "common/ClientLogHandler.h"
#include "config/ConfigSource.h"
#include "messages/ChannelKey.h"

namespace {

constexpr const char* kLoggerConfigInfoRead = "LoggerConfigInfo::readFromPath";

void loggerConfigInfoWarn(const std::string& text) {
  ClientLogHandler::log(LogLevel::Warning, kLoggerConfigInfoRead, text);
}

// The names an index file lists.
// TODO: ConfigXMLParser::readConfigurationFileList on the bytes, once the configuration reader
// is on this branch; until then no index file lists anything and readFromPath answers false.
std::vector<std::string> loggerConfigInfoListIndexFile(const std::string&, const std::string&) { return {}; }

}  // namespace

int64_t LoggerConfigInfo::channelListKey(int32_t busId, int32_t subType) {
  return makeChannelKey(busId, static_cast<uint8_t>(subType), 0);
}

bool LoggerConfigInfo::readFromPath(std::string path) {
  // Whatever a configuration holds, the caller gets an answer: a reader's exception ends the
  // file it came from (below), anything else ends the call here.
  try {
    channelsByKey_.clear();
    testtoolsChannels_.clear();
    ConfigSource source;
    std::string error;
    if (!source.open(path, error)) {
      loggerConfigInfoWarn(error);
      return false;
    }
    std::vector<ConfigSource::ListedFile> files;
    std::vector<std::string> problems;
    const bool listed = source.readConfiguration(loggerConfigInfoListIndexFile, files, problems);
    for (const std::string& problem : problems) loggerConfigInfoWarn(problem);
    if (!listed) return false;
    for (const ConfigSource::ListedFile& file : files) {
      try {
        // TODO: parseConfigFile on the file's bytes and the merge by file kind (time zone from
        // "General.xml", offsets and name from "QLX.xml", the mapping from "ChannelMapping.xml",
        // channels, name and spy groups from the others, the CCP/XCP top-up), once the
        // configuration reader is on this branch.
        (void)file;
      } catch (const std::exception& e) {
        loggerConfigInfoWarn(file.path + ": skipped: " + e.what());
      } catch (...) {
        loggerConfigInfoWarn(file.path + ": skipped: unreadable configuration file");
      }
    }
    // TODO: the config offsets, the firmware's channel-id table, the test-tool channels and the
    // ECU byte orders of the reader, as for the files above.
    return true;
  } catch (const std::exception& e) {
    loggerConfigInfoWarn(path + ": " + e.what());
  } catch (...) {
    loggerConfigInfoWarn(path + ": configuration not read");
  }
  return false;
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
  if (found == channelsByKey_.end()) return;
  ChannelList& list = found->second;
  for (uint8_t id : ids) {
    // Compared as integers: an index plus offset beyond 255 matches no id.
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (int{it->getIndex()} + int{configOffset} != int{id}) continue;
      Channel moved = *it;
      moved.setIndex(id);
      list.erase(it);
      list.push_back(std::move(moved));
      break;
    }
  }
}

void LoggerConfigInfo::addChannelsFromChannelIds(int32_t busId, int32_t subType, const std::vector<uint8_t>& ids) {
  const int64_t key = channelListKey(busId, subType);
  ChannelList& list = channelsByKey_[key];
  for (uint8_t id : ids) {
    if (hasChannelIndex(key, id)) continue;
    Channel channel(busId, id, subType, makeChannelName(busId, subType, id));
    // MOST ids without a sub-type stand for all channel kinds of the ring, kept in one list.
    if (subType == 0 && (busId == BUSID_MOST25 || busId == BUSID_MOST150)) {
      const std::vector<int32_t> kinds =
          busId == BUSID_MOST25 ? std::vector<int32_t>{1, 3} : std::vector<int32_t>{1, 3, 4};
      for (int32_t kind : kinds) {
        channel.setSubKind(kind);
        list.push_back(channel);
      }
      continue;
    }
    list.push_back(channel);
  }
}

std::string LoggerConfigInfo::makeChannelName(int32_t busId, int32_t subType, uint8_t id) {
  const std::string n = std::to_string(unsigned{id} + 1);
  switch (busId) {
    case BUSID_CAN:
      return std::string("CAN-") + (subType == 7 ? "LS-" : "HS-") + n;
    case BUSID_SERIAL:
      return "Serial-" + n;
    case BUSID_FLEXRAY:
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
