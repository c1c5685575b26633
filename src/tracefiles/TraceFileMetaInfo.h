#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "messages/system/TraceFileMetaInfoMessage.h"

class SystemNgEventMessage;

// What a trace file knows about itself: its time span and time zone, the mainboards and
// configuration backups of its loggers, the cluster role, the data-mix mode, its channels and
// the logger events of its time span. Writers turn it into meta-info records (toMessages) that
// travel in the file as ordinary records.
//
// A new meta info has times 0, empty texts and collections, cascading NONE with offset 0 and
// no data-mix mode.
class TraceFileMetaInfo {
 public:
  void setStartTime(uint64_t startTime) { startTime_ = startTime; }
  void setEndTime(uint64_t endTime) { endTime_ = endTime; }
  uint64_t getStartTime() const { return startTime_; }
  uint64_t getEndTime() const { return endTime_; }
  // Texts go into the file behind a length byte: a text longer than kMaxTextLength is refused
  // (false, nothing changed), never cut.
  bool setTimeZone(const std::string& timeZone);
  const std::string& getTimeZone() const { return timeZone_; }

  // Both sets ignore a value they hold already. A name too long for the file is refused.
  bool addCfgBackup(const std::string& name);
  void addMainboard(uint32_t mainboard) { mainboards_.insert(mainboard); }
  const std::set<std::string>& getCfgBackups() const { return cfgBackups_; }
  const std::set<uint32_t>& getMainboards() const { return mainboards_; }
  // The backup names in name order, joined with ";"; empty for none.
  std::string getCfgBackupsText() const;

  void setCascadingType(int32_t type) { cascading_.type = type; }
  const metaCascading_t& getCascading() const { return cascading_; }
  // The role stays as it is.
  void setCascadingOffset(uint64_t offset) { cascading_.offset = offset; }
  // Sets the mode and marks it as set.
  void setDataMixMode(int32_t mode) {
    dataMixMode_ = mode;
    dataMixModeSet_ = true;
  }
  int32_t getDataMixMode() const { return dataMixMode_; }
  bool isDataMixModeSet() const { return dataMixModeSet_; }

  // The entry of a channel key; an existing entry is replaced. A name too long for the file
  // is refused.
  bool setChannel(int64_t channelKey, const metaChannel_t& channel);
  // Marks the channel of that key as holding data; nothing when there is no such channel.
  void markChannelHasData(int64_t channelKey);
  const std::map<int64_t, metaChannel_t>& getChannels() const { return channels_; }

  // Appends the event's type, time, index and comment; a comment too long for the file is
  // refused.
  bool addEvent(const SystemNgEventMessage& event);
  const std::vector<metaEvent_t>& getEvents() const { return events_; }

  // Reads the logger configuration at path (a folder or a ".zip" archive). When it can be
  // read, each of its channels becomes the entry of its channel key (number: the mapped index
  // while mapping is active, else the index; no data yet) and its time zone becomes this
  // one's. The backup names are emptied either way; a readable archive then adds its file
  // name. Returns whether the configuration could be read.
  bool initFromConfiguration(const std::string& path);

  // Takes over the other's mainboards, backup names and channel entries (its entries replace
  // ours of the same key), its cascading role and offset, its time zone (an empty one too)
  // and its data-mix mode when ours is not set. Time span and events stay as they are.
  void merge(const TraceFileMetaInfo& other);

  // One record per item, all stamped with the end time: the time span; the time zone when
  // there is one; the sum of the mainboard numbers when there are any; one per configuration
  // backup in name order; the cascading role unless NONE; the data-mix mode when set; one per
  // channel in key order; one per event in the order added.
  std::vector<TraceFileMetaInfoMessage> toMessages() const;

 private:
  uint64_t startTime_ = 0;
  uint64_t endTime_ = 0;
  std::string timeZone_;
  std::set<std::string> cfgBackups_;
  std::set<uint32_t> mainboards_;
  metaCascading_t cascading_;
  std::map<int64_t, metaChannel_t> channels_;
  std::vector<metaEvent_t> events_;
  int32_t dataMixMode_ = TraceFileMetaInfoMessage::ALL_DATA;
  bool dataMixModeSet_ = false;
};
