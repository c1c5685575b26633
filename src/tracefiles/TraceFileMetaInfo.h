#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "messages/TraceFileMetaInfoMessage.h"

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
  void setTimeZone(const std::string& timeZone) { timeZone_ = timeZone; }
  const std::string& getTimeZone() const { return timeZone_; }

  // Both sets ignore a value they hold already.
  void addCfgBackup(const std::string& name) { cfgBackups_.insert(name); }
  void addMainboard(uint32_t mainboard) { mainboards_.insert(mainboard); }

  void setCascadingType(int32_t type) { cascading_.type = type; }
  // The role stays as it is.
  void setCascadingOffset(uint64_t offset) { cascading_.offset = offset; }
  // Sets the mode and marks it as set.
  void setDataMixMode(int32_t mode) {
    dataMixMode_ = mode;
    dataMixModeSet_ = true;
  }

  // The entry of a channel key; an existing entry is replaced.
  void setChannel(int64_t channelKey, const metaChannel_t& channel) { channels_[channelKey] = channel; }
  // Marks the channel of that key as holding data; nothing when there is no such channel.
  void markChannelHasData(int64_t channelKey);
  const std::map<int64_t, metaChannel_t>& getChannels() const { return channels_; }

  // Appends the event's type, time, index and comment.
  void addEvent(const SystemNgEventMessage& event);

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
