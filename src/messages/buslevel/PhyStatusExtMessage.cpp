/*
 * Handles PHY register dumps in which each entry names the device it was read from. The factory
 * reads a fixed head and then as many entries as both the announced count and the record's size
 * allow. Link state is not stored but worked out from the entries on each call, with the register
 * and mask chosen by PHY type. The text head, channel name and register choice come from helpers
 * shared with PhyStatusMessage, so both records read alike. Shifting the channel has to change the
 * field and the kept payload together.
 */
#include "messages/buslevel/PhyStatusExtMessage.h"

#include <iomanip>
#include <sstream>

#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageIds.h"
#include "messages/buslevel/PhyStatusMessage.h"
#include "messages/core/StreamFormatGuard.h"

namespace {
constexpr const char* kPhyStatusExtLengthError = "PhyStatusExtMessage message too short";
constexpr uint32_t kEntrySize = 8;
constexpr uint32_t kTrailer = 4;
}  // namespace

PhyStatusExtMessage::PhyStatusExtMessage(int32_t busType, uint8_t channel, int32_t phyType, std::vector<Entry> entries,
                                         uint64_t timeStamp)
    : MessageBase(MSGID_PHY_STATUS_EXT, timeStamp),
      busType_(busType),
      channel_(channel),
      phyType_(phyType),
      entries_(std::move(entries)) {}

std::unique_ptr<MessageBase> PhyStatusExtMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kPhyStatusExtLengthError);
  // Covers the fixed head only: bus type 1, channel 1, PHY type 2, reserved 2 and entry count 2
  // bytes.
  in.require(8);
  const int32_t busType = in.readUInt8();
  const uint8_t channel = in.readUInt8();
  const int32_t phyType = in.readUInt16BE();
  in.skip(2);  // reserved
  const size_t count = in.readUInt16BE();
  // Grows with the entries really present and is not sized from the count, which can announce more
  // than the record holds. With a count of 3 and 22 bytes left, two entries are read: 22 and 14
  // bytes pass the test for 12, the remaining 6 do not.
  std::vector<Entry> entries;
  // Entries must leave room for the trailer; fewer than announced are read when it ends early.
  while (entries.size() < count && in.has(kEntrySize + kTrailer)) {
    Entry entry;
    entry.first = in.readUInt16BE();
    entry.device = in.readUInt16BE();
    entry.reg = in.readUInt16BE();
    entry.value = in.readUInt16BE();
    entries.push_back(entry);
  }
  auto message =
      std::make_unique<PhyStatusExtMessage>(busType, channel, phyType, std::move(entries), in.recordTimeStamp());
  message->setFlagWord(in.recordFlagWord());
  message->recorded_.keep(in);
  return message;
}

// The arguments are register, then device, the reverse of their order in an entry; both are
// uint16_t, so a swap compiles. An empty result means no such entry, which differs from a register
// holding 0.
std::optional<uint16_t> PhyStatusExtMessage::getRegister(uint16_t reg, uint16_t device) const {
  for (const Entry& entry : entries_) {
    if (entry.reg == reg && entry.device == device) return entry.value;
  }
  return std::nullopt;
}

int32_t PhyStatusExtMessage::getLinkState() const {
  const LinkStateRegister link = linkStateRegister(phyType_);
  int32_t state = LINK_STATE_UNKNOWN;
  for (const Entry& entry : entries_) {
    // No early exit, so a later entry overrides an earlier one: register 1 with 0x0004 and then
    // 0x0000 gives down for a PHY that is not a TJA1100.
    if (entry.reg == link.reg) state = (entry.value & link.mask) ? LINK_STATE_UP : LINK_STATE_DOWN;
  }
  return state;
}

int32_t PhyStatusExtMessage::getLinkStateWithFallback() const {
  LinkStateRegister link = linkStateRegister(phyType_);
  std::optional<uint16_t> value = getRegister(link.reg, 0);
  if (!value && phyType_ == PHY_TYPE_TJA1100) {
    // Register and mask are replaced together, since the TJA1100 mask 0x8000 would test the wrong
    // bit of register 1. The unknown type serves here as the key to the general pair, register 1
    // and 0x0004.
    link = linkStateRegister(PHY_TYPE_UNKNOWN);
    value = getRegister(link.reg, 0);
  }
  if (!value) return LINK_STATE_UNKNOWN;
  return (*value & link.mask) ? LINK_STATE_UP : LINK_STATE_DOWN;
}

std::unique_ptr<MessageBase> PhyStatusExtMessage::clone() const { return std::make_unique<PhyStatusExtMessage>(*this); }

uint32_t PhyStatusExtMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    if (recorded_.write(out)) return;
    out.writeUInt8(static_cast<uint8_t>(busType_));
    out.writeUInt8(channel_);
    out.writeUInt16BE(static_cast<uint16_t>(phyType_));
    out.writeZeros(2);
    out.writeUInt16BE(static_cast<uint16_t>(entries_.size()));
    for (const Entry& entry : entries_) {
      out.writeUInt16BE(entry.first);
      out.writeUInt16BE(entry.device);
      out.writeUInt16BE(entry.reg);
      out.writeUInt16BE(entry.value);
    }
    out.writeZeros(kTrailer);
  });
}

// 24 is 12 plus the 8-byte head and the 4-byte trailer; two entries give 24 + 16 = 40.
uint32_t PhyStatusExtMessage::getLength() const { return recorded_.length(static_cast<uint32_t>(24 + kEntrySize * entries_.size())); }

bool PhyStatusExtMessage::equals(const MessageBase& other) const {
  const auto* phy = dynamic_cast<const PhyStatusExtMessage*>(&other);
  return phy != nullptr && phy->busType_ == busType_ && phy->channel_ == channel_ && phy->phyType_ == phyType_ &&
         phy->entries_ == entries_;
}

std::ostream& PhyStatusExtMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  printPhyStatusHead(os, *this, busType_, channel_, phyType_, getLinkState());
  for (const Entry& entry : entries_) {
    // std::hex stays set after each value, so std::dec has to come back for every entry. The width
    // holds for one output only and is set again each time; 4 prints as 0x0004.
    os << " [dev=" << std::dec << entry.device << ",reg=" << entry.reg << ",val=0x" << std::hex << std::setw(4)
       << std::setfill('0') << entry.value << "]";
  }
  return os;
}

std::string PhyStatusExtMessage::toString() const { return printedLine(); }

std::string PhyStatusExtMessage::getChannelName() const { return phyChannelName(busType_, channel_); }

int64_t PhyStatusExtMessage::getChannelKey() const { return makeChannelKey(busType_, channel_, getModuleIndex()); }

void PhyStatusExtMessage::shiftChannel(int32_t offset) {
  // Unsigned arithmetic cut to a byte makes negative offsets work and wraps modulo 256: 5 with
  // offset -2 gives 3, 0 with offset -1 gives 255.
  channel_ = static_cast<uint8_t>(channel_ + static_cast<uint32_t>(offset));
  // The writer prefers the kept payload, so without this patch a decoded message would go out with
  // its old channel.
  recorded_.patchUInt8(1, channel_);  // bus type, then the channel
}
