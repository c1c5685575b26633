/*
 * Finds out, before a conversion, whether the chosen Ethernet channels were recorded with
 * EsoTrace, by unpacking the configuration backups that the recorded blocks name. mustStop first
 * groups recorded channels and backup names by logger, then has channelStates turn each unpacked
 * backup into a map from channel to state. These states are collected per channel of the cluster's
 * numbering, and a last pass over them ends in an error, a warning or silence. Everything outside,
 * such as fetching a backup or reporting, goes through host_.
 */
#include "clientops/EsoTraceCheck.h"

#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <set>

#include "client/base/ClientErrorTexts.h"
#include "common/CommonFunc.h"
#include "config/ConfigXMLParser.h"
#include "rdb/RdbTraceBlock.h"

namespace EsoTraceCheckHelpers {

// The first three are pieces of one warning, joined as kTextChannel, the channel number, then
// kTextPartly or kTextSpy. The fourth stands alone as the error text.
constexpr int32_t kTextChannel = 78;
constexpr int32_t kTextPartly = 79;
constexpr int32_t kTextSpy = 80;
constexpr int32_t kTextNoEsoTrace = 81;

// channelStates passes the parser's values on unchanged, so these numbers must agree with what
// getEthernetChannelKinds delivers.
constexpr int32_t kStateSpy = 0;
constexpr int32_t kStateOtherProtocol = 1;
constexpr int32_t kStateEsoTrace = 2;

// A plain file of the unpacked backup; a link is not followed out of it.
bool present(const std::string& path) {
  // With an error code the query does not throw; a missing file simply has another type and counts
  // as not present.
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular;
}

// A channel number of a block's Ethernet data; parts that are no decimal 16-bit number are
// skipped.
bool channelNumber(const std::string& text, uint16_t& number) {
  // Five digits reach at most 99999, so the sum below cannot overflow 32 bits; "65536" passes here
  // and is refused by the range test after the loop.
  if (text.empty() || text.size() > 5) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value > 0xFFFF) return false;
  number = static_cast<uint16_t>(value);
  return true;
}

// Setting bit 0x20 folds upper case to lower, so "ZIP" and "zip" both match.
bool endsWithZip(const std::string& path) {
  if (path.size() < 3) return false;
  const std::string tail = path.substr(path.size() - 3);
  return (tail[0] | 0x20) == 'z' && (tail[1] | 0x20) == 'i' && (tail[2] | 0x20) == 'p';
}

// A new folder of the working folder whose name begins with "configBackup"; empty when none
// could be made.
std::string newUnpackFolder(const std::string& workingFolder) {
  // mkdtemp replaces the six X in place, hence the writable buffer; afterwards the pattern holds
  // the name of the folder it made.
  std::string pattern = workingFolder + "configBackupXXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern + "/";
}

}  // namespace EsoTraceCheckHelpers

// Later steps overwrite earlier ones: if Ethernet.xml gives channel 100 state 2 and FPGAME.xml is
// present too, the result for 100 is 0. A folder with none of these files yields an empty map.
std::map<uint32_t, int32_t> EsoTraceCheck::channelStates(const std::string& configFolder) {
  using namespace EsoTraceCheckHelpers;
  std::map<uint32_t, int32_t> states;
  const std::string ethernet = configFolder + "Ethernet.xml";
  if (present(ethernet)) {
    ConfigXMLParser parser;
    if (parser.readEthernetConfiguration(ethernet)) {
      for (const auto& [channel, state] : parser.getEthernetChannelKinds()) {
        // A negative number would become a huge unsigned key, so it is dropped.
        if (channel >= 0) states[static_cast<uint32_t>(channel)] = state;
      }
    }
  }
  if (present(configFolder + "FPGAME.xml") || present(configFolder + "FPGAME2.xml")) {
    for (uint32_t channel : {100u, 101u}) states[channel] = kStateSpy;
  }
  if (present(configFolder + "MainboardV2FPGAE.xml")) {
    for (uint32_t channel : {100u, 101u, 102u, 103u}) states[channel] = kStateSpy;
  }
  return states;
}

// Works in three steps: gather per logger, judge each backup, then sum up over all channels.
bool EsoTraceCheck::mustStop(const std::vector<EsoCheckChannel>& channels,
                             const std::vector<std::vector<RdbTraceBlock>>& blocksPerSource) {
  using namespace EsoTraceCheckHelpers;
  // Per logger: the Ethernet channels its selected blocks recorded, and their backups.
  std::map<uint32_t, std::set<uint16_t>> recordedChannels;
  // A set, because many blocks usually name the same backup and it need be handled only once per
  // logger.
  std::map<uint32_t, std::set<std::string>> backups;
  for (const auto& blocks : blocksPerSource) {
    for (const RdbTraceBlock& block : blocks) {
      const std::string& ethernet = block.EthernetData.str();
      // Skipping here also leaves out the block's backups, so a logger without Ethernet blocks has
      // nothing unpacked.
      if (ethernet == "n/a") continue;
      const uint32_t logger = host_.mainboardNumberOfModule(block.LoggerModuleName.str());
      std::set<uint16_t>& numbers = recordedChannels[logger];
      for (const std::string& part : CommonFunc::splitString(ethernet, ",", true)) {
        uint16_t number = 0;
        if (channelNumber(part, number)) numbers.insert(number);
      }
      for (const std::string& name : CommonFunc::splitString(block.CfgBackupFile.str(), ";", true)) {
        backups[logger].insert(name);
      }
    }
  }

  // Cleared by a channel of another format or by a state of 2; if it is still true at the end, the
  // conversion stops.
  bool noEsoTrace = true;
  std::map<uint32_t, std::vector<int32_t>> checkedChannels;
  std::map<std::string, std::set<uint32_t>> checkedBackups;
  for (const auto& [logger, names] : backups) {
    const std::set<uint16_t>& recorded = recordedChannels[logger];
    for (const std::string& name : names) {
      std::string localPath;
      const bool fetched = host_.configBackupPath(logger, name, localPath);
      const auto seen = checkedBackups.find(localPath);
      if (fetched && seen != checkedBackups.end()) {
        // The same local file can come up again. It is skipped only if the earlier visit found
        // states for all channels recorded here: with {2, 3} recorded and {2} seen, it is unpacked
        // again.
        bool all = true;
        for (uint16_t n : recorded) all = all && seen->second.count(n) != 0;
        if (all) continue;
      }
      const std::string folder = newUnpackFolder(host_.workingFolder());
      if (!folder.empty() && endsWithZip(localPath)) CommonFunc::unzipAll(localPath, folder);
      const std::map<uint32_t, int32_t> states =
          folder.empty() ? std::map<uint32_t, int32_t>{} : channelStates(folder + "etc/");
      std::set<uint32_t> checkedHere;
      for (const EsoCheckChannel& channel : channels) {
        if (channel.mainboardNumber != logger) continue;
        // A channel in another format gives the conversion something to write, so missing EsoTrace
        // data no longer stops it.
        if (channel.formatId != "ESO_TRACE") {
          noEsoTrace = false;
          continue;
        }
        if (recorded.count(channel.index) == 0) continue;
        const auto state = states.find(channel.index);
        if (state == states.end()) continue;
        // The key is the number in the cluster: index 2 with offset 100 is filed under 102. Each
        // backup judged adds one state, so a channel may hold several.
        checkedChannels[channel.index + static_cast<uint32_t>(channel.offset)].push_back(state->second);
        checkedHere.insert(channel.index);
      }
      checkedBackups[localPath] = checkedHere;
    }
  }
  // Without this return, noEsoTrace could still be true and stop a conversion for which nothing
  // was checked.
  if (checkedChannels.empty()) return false;

  std::string warning;
  for (const auto& [key, states] : checkedChannels) {
    std::string detail;
    // States 2 and 1 together clear noEsoTrace and still leave the "partly" text, so the
    // conversion runs with a warning.
    for (int32_t state : states) {
      if (state == kStateEsoTrace) {
        noEsoTrace = false;
      } else if (state == kStateOtherProtocol) {
        detail = ClientErrorTexts::clientText(kTextPartly);
      } else if (state == kStateSpy) {
        detail = ClientErrorTexts::clientText(kTextSpy);
        // The spy text has the last word: states 1 and 0 end with it, not with the "partly" text.
        break;
      }
    }
    if (!detail.empty()) warning += ClientErrorTexts::clientText(kTextChannel) + std::to_string(key) + detail;
  }
  // On a stop the collected warning is dropped and only the error is reported.
  if (noEsoTrace) {
    const std::string text = ClientErrorTexts::clientText(kTextNoEsoTrace);
    host_.setLastError(kErrorFormat, text);
    host_.logError(kMethod, text);
    return true;
  }
  if (!warning.empty()) host_.showMessage(kMessageWarning, warning);
  return false;
}
