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

// PHY types of the status records.
enum phyType_t : int32_t {
  PHY_TYPE_UNKNOWN = 0,
  PHY_TYPE_TJA1100 = 1,
  PHY_TYPE_KSZ9031RNX = 2,
  PHY_TYPE_BCM54810 = 3,
  PHY_TYPE_MAR88Q2112 = 4
};

// Link states derived from the PHY's registers; the classes give unknown, down or up only.
enum linkState_t : int32_t { LINK_STATE_UNKNOWN = 0, LINK_STATE_DOWN = 1, LINK_STATE_UP = 2, LINK_STATE_ERROR = 3 };

constexpr uint8_t kSqiNotAvailable = 255;

// "<unknown phy type>", "TJA1100", ...; any other code "INVALID".
std::ostream& printPhyType(std::ostream& os, int32_t phyType);
// "unknown", "down", "up", "error"; any other code "INVALID".
std::ostream& printLinkState(std::ostream& os, int32_t linkState);
// "SQI_WORST_CLASS_A (unstable link)" ... "SQI_CLASS_G (very good link)", 255 "<not available>",
// any other code "<unknown>".
const char* sqiClassName(int32_t sqiClass);

// Register that tells the link state of a PHY type, and the bit of it that says "up".
struct LinkStateRegister {
  uint16_t reg;
  uint16_t mask;
};
LinkStateRegister linkStateRegister(int32_t phyType);

// Register values of an Ethernet PHY (record ID 0x1F). Layout after the header:
//   14  1   bus type (bus-type code of the channel key)
//   15  1   channel, counted from 0
//   16  1   pair count, 0 = as many as the record holds
//   17  1   PHY type
//   18  4k  pairs of register number and value, 16 bits each
class PhyStatusMessage : public MessageBase {
 public:
  struct RegisterValue {
    uint16_t reg = 0;
    uint16_t value = 0;
    bool operator==(const RegisterValue&) const = default;
  };

  PhyStatusMessage(int32_t busType, uint8_t channel, uint8_t phyType, std::vector<RegisterValue> registers,
                   uint64_t timeStamp);
  PhyStatusMessage(const PhyStatusMessage& other) = default;

  // Parse factory of ID 0x1F.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  int32_t getBusType() const { return busType_; }
  uint8_t getChannel() const { return channel_; }
  uint8_t getPhyType() const { return phyType_; }
  const std::vector<RegisterValue>& getRegisters() const { return registers_; }

  // Value of the first pair with that register number.
  std::optional<uint16_t> getRegister(uint16_t reg) const;
  // The last pair of the PHY type's link register decides; none gives unknown.
  int32_t getLinkState() const;
  // The first pair of the link register decides; a TJA1100 without it falls back to register
  // 1 bit 2.
  int32_t getLinkStateWithFallback() const;
  // Bits 7-5 of the first register 23, or kSqiNotAvailable.
  uint8_t getSqiClass() const;

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  // Same class, bus, channel, PHY type and pairs; the time stamps are not compared.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;
  void shiftChannel(int32_t offset) override;

 private:
  int32_t busType_;
  uint8_t channel_;
  uint8_t phyType_;
  std::vector<RegisterValue> registers_;
  // The payload of the record the message was decoded from, written back as read (reserved
  // bytes, bytes behind the layout); a shifted channel is put into it.
  RecordedPayload recorded_;
};

// Head of the text line of both PHY status records, up to the link state's name.
void printPhyStatusHead(std::ostream& os, const MessageBase& message, int32_t busType, uint8_t channel, int32_t phyType,
                        int32_t linkState);
// Channel name shared by both records: the bus-type name, "_PHY #", the stored channel.
std::string phyChannelName(int32_t busType, uint8_t channel);
