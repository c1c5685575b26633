#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/core/MessageBase.h"

// One Ethernet frame seen by a logger's MII spy channel (record ID 0x0E). Layout after the
// 14-byte record header:
//   14  2  nTS, a value the logger reports with the frame
//   16  1  channel, counted from 0
//   17  1  frame kind (0: standard)
//   18  1  direction: 0 received, any other value sent (kept as 1)
//   19  1  quality
//   20  3  reserved, written as 0
//   23  1  status
//   24  2  frame byte count N
//   26  N  frame
// The vector base holds the frame bytes (empty allowed).
class MIITraceMessage : public MessageBase, public std::vector<uint8_t> {
 public:
  static constexpr uint8_t MII_Standard = 0;

  // Any non-zero direction byte means sent.
  MIITraceMessage(uint64_t timeStamp, uint16_t ntsValue, uint8_t channelNumber, uint8_t frameKind,
                  uint8_t directionByte, uint8_t qualityByte, uint8_t statusByte, const uint8_t* first,
                  const uint8_t* last);
  MIITraceMessage(const MIITraceMessage& other) = default;

  // Parse factory of ID 0x0E. A record whose frame count runs past its bytes is refused as
  // too short (code 3).
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  uint8_t getChannel() const { return channel; }
  const std::vector<uint8_t>& getFrame() const { return *this; }

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;
  void shiftChannel(int32_t offset) override;

  // Read directly by the writers and filters of the frames.
  uint16_t nTS;
  uint8_t channel;
  uint8_t kind;
  uint8_t direction;  // 0 RX, 1 TX
  uint8_t quality;
  uint8_t status;
};

std::ostream& operator<<(std::ostream& os, const MIITraceMessage& message);
