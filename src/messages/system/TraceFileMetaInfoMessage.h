#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/core/MessageBase.h"

class ByteWriter;

// Role of the recording logger in a logger cluster.
struct metaCascading_t {
  enum type_t : int32_t { NONE = 0, MASTER = 1, SLAVE = 2, MERGED = 3 };
  int32_t type = NONE;
  uint64_t offset = 0;
};

// One recorded channel of a trace file.
struct metaChannel_t {
  int32_t busType = 0;   // busid_t
  uint8_t channel = 0;   // counted from 0
  int32_t mostKind = 0;  // MOST frame kind; meaningful for MOST25, MOST150 and MOST50 only
  bool hasData = false;  // the file holds data of this channel
  std::string name;
};

// One logger event of a trace file's time span.
struct metaEvent_t {
  int32_t type = 0;    // logger event type (eventid_t)
  uint64_t time = 0;   // µs since 1970 UTC
  uint32_t index = 0;  // marker number of MARKER events
  std::string text;
};

// One item of a trace file's description of itself (record ID 0x94). Layout after the header
// (all numbers big-endian; a text is a length byte and that many bytes, so at most 255):
//   14  1  item kind (metatype_t), then by kind:
//   0 TIME SPAN      start time 8, end time 8 (µs since 1970 UTC)
//   1 TIME ZONE      text
//   2 MAINBOARD      mainboard 4
//   3 CFG_BCKP       configuration backup name: text
//   4 CASCADING      role 1, offset 8
//   5 CHANNEL        bus type 1, channel 1, MOST kind 1, has data 1 (0 or 1), name: text
//   6 EVENT          type 1, time 8, index 4, text
//   7 DATA_MIX_MODE  mode 1
// Enumerations travel as their low byte. A message decoded from a record keeps the record's
// flag word and writes back the payload as it was read (a data flag other than 1, bytes behind
// the item) while its item fields still say what was read; once they change, the item is
// written from the fields.
class TraceFileMetaInfoMessage : public MessageBase {
 public:
  enum metatype_t : int32_t {
    META_TIME_SPAN = 0,
    META_TIME_ZONE = 1,
    META_MAINBOARD = 2,
    META_CFG_BCKP = 3,
    META_CASCADING = 4,
    META_CHANNEL = 5,
    META_EVENT = 6,
    META_DATA_MIX_MODE = 7,
  };
  enum dataMixMode_t : int32_t { ALL_DATA = 0, FILTERED_DATA = 1 };

  // Longest text that its length byte can announce.
  static constexpr size_t kMaxTextLength = 255;

  TraceFileMetaInfoMessage(uint64_t timeStamp, int32_t metaType);
  TraceFileMetaInfoMessage(const TraceFileMetaInfoMessage& other) = default;
  TraceFileMetaInfoMessage(TraceFileMetaInfoMessage&& other) = default;
  TraceFileMetaInfoMessage& operator=(const TraceFileMetaInfoMessage& other) = default;
  TraceFileMetaInfoMessage& operator=(TraceFileMetaInfoMessage&& other) = default;

  // Parse factory of ID 0x94. An item kind above 7 is refused with code 2 ("metatype_t"); a
  // record too short for its item, or for the text its length byte announces, with code 3.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  int32_t getMetaType() const { return metaType_; }
  void setMetaType(int32_t metaType) { metaType_ = metaType; }
  void setTimeSpan(uint64_t startTime, uint64_t endTime) {
    startTime_ = startTime;
    endTime_ = endTime;
  }
  void setStartTime(uint64_t startTime) { startTime_ = startTime; }
  void setEndTime(uint64_t endTime) { endTime_ = endTime; }
  uint64_t getStartTime() const { return startTime_; }
  uint64_t getEndTime() const { return endTime_; }
  void setTimeZone(const std::string& timeZone) { timeZone_ = timeZone; }
  void setTimeZone(std::string&& timeZone) { timeZone_ = std::move(timeZone); }
  const std::string& getTimeZone() const { return timeZone_; }
  void setMainboard(uint32_t mainboard) { mainboard_ = mainboard; }
  uint32_t getMainboard() const { return mainboard_; }
  void setConfigBackup(const std::string& configBackup) { configBackup_ = configBackup; }
  void setConfigBackup(std::string&& configBackup) { configBackup_ = std::move(configBackup); }
  const std::string& getConfigBackup() const { return configBackup_; }
  void setCascading(const metaCascading_t& cascading) { cascading_ = cascading; }
  const metaCascading_t& getCascading() const { return cascading_; }
  void setChannel(const metaChannel_t& channel) { channel_ = channel; }
  const metaChannel_t& getChannel() const { return channel_; }
  void setEvent(const metaEvent_t& event) { event_ = event; }
  const metaEvent_t& getEvent() const { return event_; }
  void setDataMixMode(int32_t dataMixMode) { dataMixMode_ = dataMixMode; }
  int32_t getDataMixMode() const { return dataMixMode_; }

  std::unique_ptr<MessageBase> clone() const override;
  // Writes nothing and returns 0 when the capacity cannot hold the record or the item's text
  // is longer than its length byte can announce (such a text is refused, never cut).
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  // Every item field of every kind; not the item kind itself, nor time stamp or flag word.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;

 private:
  // The text the current kind writes, or null.
  const std::string* itemText() const;
  // The payload as written from the fields: item kind and item.
  size_t builtPayloadSize() const;
  void writeItem(ByteWriter& out) const;
  // The payload read is still what the fields say: they write what they wrote when decoded.
  bool keptPayloadHolds() const;

  bool payloadKept_ = false;
  std::vector<uint8_t> recordedPayload_;
  std::vector<uint8_t> decodedPayload_;

  int32_t metaType_;
  uint64_t startTime_ = 0;
  uint64_t endTime_ = 0;
  std::string timeZone_;
  uint32_t mainboard_ = 0;
  std::string configBackup_;
  metaCascading_t cascading_;
  metaChannel_t channel_;
  metaEvent_t event_;
  int32_t dataMixMode_ = ALL_DATA;
};

std::ostream& operator<<(std::ostream& os, const TraceFileMetaInfoMessage& message);
// "TIME SPAN" ... "DATA_MIX_MODE"; other values in the unknown-value form.
std::ostream& printMetaType(std::ostream& os, int32_t metaType);
// "NONE", "MASTER", "SLAVE", "MERGED"; other values in the unknown-value form.
std::ostream& printCascadingType(std::ostream& os, int32_t type);
// "ALL_DATA", "FILTERED_DATA"; other values "UNDEF (n)".
std::ostream& printDataMixMode(std::ostream& os, int32_t mode);
