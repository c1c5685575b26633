#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/core/MessageBase.h"

// One channel of a streaming port's set-up: its bus type (only the low byte travels), its
// number on the logger and whether the logger is to send it.
struct StreamingChannelEntry {
  int32_t busType = 0;
  uint8_t channelNumber = 0;
  bool enabled = false;

  bool operator==(const StreamingChannelEntry& other) const = default;
};

// The set-up record of one streaming port (ID 0x801C): which of the port's channels the logger
// sends. The library writes it as the first record on a freshly connected streaming socket;
// the same record is read when a logger sends one. Layout from the length word (big-endian):
//    0   2  length: 16 + 3 n
//    2   2  message ID 0x801C
//    4   2  header word
//    6   8  time stamp
//   14   2  TCP/IP port (the library sends 0)
//   16   2  n, the number of entries
//   18 + 3k 1  entry k: bus type (low byte)
//   19 + 3k 1  entry k: channel number
//   20 + 3k 1  entry k: enabled, written as 1 or 0 (any byte but 0 reads as enabled)
class OnlineStreamingConfigMessage : public MessageBase {
 public:
  static constexpr size_t kFixedBytes = 18;
  static constexpr size_t kEntryBytes = 3;

  OnlineStreamingConfigMessage(uint16_t port, std::vector<StreamingChannelEntry> entries, uint64_t timeStamp = 0);
  OnlineStreamingConfigMessage(const OnlineStreamingConfigMessage&) = default;

  // Parse factory of ID 0x801C. A record too short for its fixed fields or for the entries its
  // count announces is refused (InvalidMessageException code 3, the text saying what was found
  // and what was needed); bytes behind the last entry are ignored.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  uint16_t getPort() const { return port_; }
  const std::vector<StreamingChannelEntry>& getEntries() const { return entries_; }

  std::unique_ptr<MessageBase> clone() const override;
  // Nothing at all is written, and 0 returned, when the record does not fit or has more
  // entries than its length word can count.
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  // Equal to another set-up record with the same port and the same entries in order.
  bool equals(const MessageBase& other) const override;
  // "<time>  STREAM CFG  | TCP/IP port: 0, CAN ch #0 enabled, Ethernet ch #1 disabled"
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;

 private:
  uint16_t port_;
  std::vector<StreamingChannelEntry> entries_;
};
