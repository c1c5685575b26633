/*
 * Collects a trace file's meta information and turns it into records. Values come from single
 * setters, from a logger configuration or from another meta info through merge, and toMessages
 * finally writes out what is held. Texts that setters take in are measured first, so that each
 * fits its length field in the record. Sets and the channel map keep their items sorted, which
 * fixes the order of the records whatever the order of the calls.
 */
#include "tracefiles/TraceFileMetaInfo.h"

#include "config/LoggerConfigInfo.h"
#include "device/base/Channel.h"
#include "messages/system/SystemNgEventMessage.h"

namespace {

// Counts bytes, not characters, so a UTF-8 text with multi-byte characters reaches the limit with
// fewer characters.
bool traceFileMetaInfoFits(const std::string& text) { return text.size() <= TraceFileMetaInfoMessage::kMaxTextLength; }

bool traceFileMetaInfoEndsWithZip(const std::string& path) {
  static constexpr char kSuffix[] = ".zip";
  // sizeof includes the terminating zero, hence the minus one: n is 4.
  constexpr size_t n = sizeof(kSuffix) - 1;
  if (path.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = path[path.size() - n + i];
    // Folds ASCII capitals only, independent of the locale, so "A.ZIP" matches too.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kSuffix[i]) return false;
  }
  return true;
}

}  // namespace

bool TraceFileMetaInfo::setTimeZone(const std::string& timeZone) {
  if (!traceFileMetaInfoFits(timeZone)) return false;
  timeZone_ = timeZone;
  return true;
}

bool TraceFileMetaInfo::addCfgBackup(const std::string& name) {
  if (!traceFileMetaInfoFits(name)) return false;
  cfgBackups_.insert(name);
  return true;
}

std::string TraceFileMetaInfo::getCfgBackupsText() const {
  std::string text;
  for (const std::string& name : cfgBackups_) {
    if (!text.empty()) text += ';';
    text += name;
  }
  return text;
}

bool TraceFileMetaInfo::setChannel(int64_t channelKey, const metaChannel_t& channel) {
  if (!traceFileMetaInfoFits(channel.name)) return false;
  // The whole entry is replaced, its hasData flag included.
  channels_[channelKey] = channel;
  return true;
}

void TraceFileMetaInfo::markChannelHasData(int64_t channelKey) {
  // Looked up with find, because operator[] would create an empty channel for an unknown key.
  const auto found = channels_.find(channelKey);
  if (found != channels_.end()) found->second.hasData = true;
}

bool TraceFileMetaInfo::addEvent(const SystemNgEventMessage& event) {
  if (!traceFileMetaInfoFits(event.getComment())) return false;
  events_.push_back(metaEvent_t{event.getEventType(), event.getEventTime(), event.getIndex(), event.getComment()});
  return true;
}

bool TraceFileMetaInfo::initFromConfiguration(const std::string& path) {
  LoggerConfigInfo config;
  const bool read = config.readFromPath(path);
  if (read) {
    // Channels held before stay unless the configuration has the same key. Those with the same key
    // lose their hasData mark, so markChannelHasData has to come after this.
    for (const Channel& channel : config.getChannelList()) {
      metaChannel_t entry;
      entry.busType = channel.getChannelType();
      entry.channel = channel.getMappingActive() ? channel.getMappedChannelIndex() : channel.getIndex();
      entry.mostKind = channel.getSubKind();
      entry.hasData = false;
      entry.name = channel.getNameText();
      // A name too long for the file leaves its channel out rather than cut.
      setChannel(channel.getUniqueKey(), entry);
    }
    // A time zone that is too long is refused, which leaves the earlier one in place.
    setTimeZone(config.getTimeZone());
  }
  cfgBackups_.clear();
  if (read && traceFileMetaInfoEndsWithZip(path)) {
    // "/cfg/logger.zip" adds "logger.zip"; a path ending in a separator has no name to add.
    const size_t separator = path.find_last_of("/\\");
    if (separator != std::string::npos && separator + 1 < path.size()) addCfgBackup(path.substr(separator + 1));
  }
  return read;
}

void TraceFileMetaInfo::merge(const TraceFileMetaInfo& other) {
  mainboards_.insert(other.mainboards_.begin(), other.mainboards_.end());
  cfgBackups_.insert(other.cfgBackups_.begin(), other.cfgBackups_.end());
  // Assigned one by one because a range insert would keep our entry where both have the key.
  for (const auto& entry : other.channels_) channels_[entry.first] = entry.second;
  cascading_ = other.cascading_;
  if (!dataMixModeSet_ && other.dataMixModeSet_) {
    dataMixMode_ = other.dataMixMode_;
    dataMixModeSet_ = true;
  }
  timeZone_ = other.timeZone_;
}

std::vector<TraceFileMetaInfoMessage> TraceFileMetaInfo::toMessages() const {
  std::vector<TraceFileMetaInfoMessage> messages;
  // One message is filled item by item; each item goes out as a copy of it.
  TraceFileMetaInfoMessage item(endTime_, TraceFileMetaInfoMessage::META_TIME_SPAN);
  // Call the matching setter first, then emit: it sets the type and stores a copy, so refilling
  // the item later does not alter records already stored.
  const auto emit = [&messages, &item](int32_t metaType) {
    item.setMetaType(metaType);
    messages.push_back(item);
  };

  item.setTimeSpan(startTime_, endTime_);
  emit(TraceFileMetaInfoMessage::META_TIME_SPAN);
  if (!timeZone_.empty()) {
    item.setTimeZone(timeZone_);
    emit(TraceFileMetaInfoMessage::META_TIME_ZONE);
  }
  if (!mainboards_.empty()) {
    // Mainboards 101 and 102 are stored as the single number 203. The set holds each number once,
    // so a repeated mainboard does not raise the sum.
    uint32_t sum = 0;
    for (uint32_t mainboard : mainboards_) sum += mainboard;  // wraps at 32 bits, as stored
    item.setMainboard(sum);
    emit(TraceFileMetaInfoMessage::META_MAINBOARD);
  }
  for (const std::string& name : cfgBackups_) {
    item.setConfigBackup(name);
    emit(TraceFileMetaInfoMessage::META_CFG_BCKP);
  }
  if (cascading_.type != metaCascading_t::NONE) {
    item.setCascading(cascading_);
    emit(TraceFileMetaInfoMessage::META_CASCADING);
  }
  // Tested by the flag rather than the value, so a mode set explicitly to its default ALL_DATA
  // still gets its record.
  if (dataMixModeSet_) {
    item.setDataMixMode(dataMixMode_);
    emit(TraceFileMetaInfoMessage::META_DATA_MIX_MODE);
  }
  // Keys are signed, so a negative one comes before the others.
  for (const auto& entry : channels_) {
    item.setChannel(entry.second);
    emit(TraceFileMetaInfoMessage::META_CHANNEL);
  }
  for (const metaEvent_t& event : events_) {
    item.setEvent(event);
    emit(TraceFileMetaInfoMessage::META_EVENT);
  }
  return messages;
}
