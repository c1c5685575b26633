#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "messages/core/MessageBase.h"
#include "messages/core/RecordedPayload.h"

// Register values of a PHY with device addressing (record ID 0x20). Layout after the header:
//   14  1   bus type
//   15  1   channel, counted from 0
//   16  2   PHY type
//   18  2   reserved, 0
//   20  2   entry count
//   22  8k  entries: first word (carried, not interpreted), device, register number, value
//   22+8k 4 reserved, 0
class PhyStatusExtMessage : public MessageBase {
 public:
  struct Entry {
    uint16_t first = 0;
    uint16_t device = 0;
    uint16_t reg = 0;
    uint16_t value = 0;
    bool operator==(const Entry&) const = default;
  };

  PhyStatusExtMessage(int32_t busType, uint8_t channel, int32_t phyType, std::vector<Entry> entries,
                      uint64_t timeStamp);
  PhyStatusExtMessage(const PhyStatusExtMessage& other) = default;

  // Parse factory of ID 0x20.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  int32_t getBusType() const { return busType_; }
  uint8_t getChannel() const { return channel_; }
  int32_t getPhyType() const { return phyType_; }
  const std::vector<Entry>& getEntries() const { return entries_; }

  // Value of the first entry with that device and register number.
  std::optional<uint16_t> getRegister(uint16_t reg, uint16_t device) const;
  // The last entry of the PHY type's link register (any device) decides; none gives unknown.
  int32_t getLinkState() const;
  // The first entry of the link register on device 0 decides; a TJA1100 without it falls back
  // to register 1 bit 2.
  int32_t getLinkStateWithFallback() const;

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  // Same class, bus, channel, PHY type and entries; the time stamps are not compared.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;
  void shiftChannel(int32_t offset) override;

 private:
  int32_t busType_;
  uint8_t channel_;
  int32_t phyType_;
  std::vector<Entry> entries_;
  // The payload of the record the message was decoded from, written back as read (reserved
  // bytes, bytes behind the layout); a shifted channel is put into it.
  RecordedPayload recorded_;
};
