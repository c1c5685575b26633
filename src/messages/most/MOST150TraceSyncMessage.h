#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/most/MOST150TraceMessageBase.h"

// One stream channel of a synchronous data record: its connection label (9 bits) and its
// width in bytes per frame (7 bits).
struct MostStreamChannel {
  uint16_t label = 0;
  uint8_t width = 0;

  bool operator==(const MostStreamChannel& other) const = default;
};

// MOST150 synchronous stream data (kind 3): the channels taking part and one block of their
// interleaved bytes. Body from record byte 18:
//    0  2   written as 0, not read
//    2  2   d, the number of data bytes
//    4  2   size of the channel table in bytes: 2 x m
//    6  2m  channel words: bits 0-8 label, bits 9-15 width
//  6+2m 0/2 two zero bytes when m is even (also for m = 0), so the data starts at a multiple of 4
//   ..  d   data
class MOST150TraceSyncMessage : public MOST150TraceMessageBase {
 public:
  // A body whose channel table or data would reach beyond its end is refused with
  // InvalidMessageException code 3.
  MOST150TraceSyncMessage(uint64_t timeStamp, uint8_t status, const uint8_t* body, size_t bodyLength);
  MOST150TraceSyncMessage(const MOST150TraceSyncMessage& other) = default;

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;

  const std::vector<MostStreamChannel>& getChannels() const { return channels_; }
  // Null when there is no data.
  const uint8_t* getData() const { return data_.empty() ? nullptr : data_.data(); }
  uint16_t getDataLength() const { return static_cast<uint16_t>(data_.size()); }

 private:
  size_t paddingBytes() const { return channels_.size() % 2 == 0 ? 2 : 0; }

  std::vector<MostStreamChannel> channels_;
  std::vector<uint8_t> data_;
};

std::ostream& operator<<(std::ostream& os, const MOST150TraceSyncMessage& message);
