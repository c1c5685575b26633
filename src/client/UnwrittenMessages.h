#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

// The parts of a channel key: the recording logger's mainboard number (bits 32-63), the bus type
// (bits 8-15; a value without a bus name, 21 or more, counts as 0) and the channel number
// (bits 0-7).
struct ChannelKeyParts {
  uint32_t mainboardNumber;
  int32_t busType;
  uint8_t channel;
};
ChannelKeyParts splitChannelKey(int64_t key);

// How many messages each output file of a conversion could not write, per channel. The channel
// is named as a reader of the conversion's report knows it: the bus name and the channel's
// number counted from 1 ("CAN #4"), FlexRay channels by cluster and branch ("FlexRay #2A"),
// MOST channels by their frame kind ("MOST150 CTRL", "MOST25 ASYNC"). Any thread may call.
class UnwrittenMessages {
 public:
  using Counts = std::map<std::string, std::map<std::string, int32_t>>;

  static std::string channelText(int64_t channelKey);

  void count(int64_t channelKey, const std::string& fileName);
  Counts counts() const;
  void clear();

 private:
  mutable StdMutex mutex_;
  Counts counts_;
};
