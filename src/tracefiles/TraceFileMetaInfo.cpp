#include "tracefiles/TraceFileMetaInfo.h"

#include "messages/SystemNgEventMessage.h"

void TraceFileMetaInfo::markChannelHasData(int64_t channelKey) {
  const auto found = channels_.find(channelKey);
  if (found != channels_.end()) found->second.hasData = true;
}

void TraceFileMetaInfo::addEvent(const SystemNgEventMessage& event) {
  events_.push_back(metaEvent_t{event.getEventType(), event.getEventTime(), event.getIndex(), event.getComment()});
}

std::vector<TraceFileMetaInfoMessage> TraceFileMetaInfo::toMessages() const {
  std::vector<TraceFileMetaInfoMessage> messages;
  // One message is filled item by item; each item goes out as a copy of it.
  TraceFileMetaInfoMessage item(endTime_, TraceFileMetaInfoMessage::META_TIME_SPAN);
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
  if (dataMixModeSet_) {
    item.setDataMixMode(dataMixMode_);
    emit(TraceFileMetaInfoMessage::META_DATA_MIX_MODE);
  }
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
