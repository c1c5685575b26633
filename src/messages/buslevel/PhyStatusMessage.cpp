/*
 * Handles Ethernet PHY register dumps and holds the helpers that PhyStatusExtMessage shares. The
 * factory reads a four-byte head and then register/value pairs up to the count or the end of the
 * record. Link state and signal quality are not stored; they are derived from the pairs on each
 * call, so they follow from PHY type and registers alone. The two link-state methods can disagree,
 * because one lets the last matching pair win and the other the first. Writing uses the kept
 * payload when there is one, and a channel shift must therefore update it too.
 */
#include "messages/buslevel/PhyStatusMessage.h"

#include <iomanip>
#include <sstream>

#include "messages/core/BusTypeNames.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"

namespace {
constexpr const char* kPhyStatusLengthError = "PhyStatusMessage message too short";
constexpr uint32_t kPairSize = 4;
constexpr uint16_t kSqiRegister = 23;
}  // namespace

std::ostream& printPhyType(std::ostream& os, int32_t phyType) {
  static const char* const kNames[] = {"<unknown phy type>", "TJA1100", "KSZ9031RNX", "BCM54810", "MAR88Q2112"};
  // The bound must follow the length of the table, whose index is the phyType_t code; a new type
  // needs both changed. Negative codes are tested as well because the parameter is signed.
  return os << (phyType >= 0 && phyType < 5 ? kNames[phyType] : "INVALID");
}

std::ostream& printLinkState(std::ostream& os, int32_t linkState) {
  static const char* const kNames[] = {"unknown", "down", "up", "error"};
  return os << (linkState >= 0 && linkState < 4 ? kNames[linkState] : "INVALID");
}

const char* sqiClassName(int32_t sqiClass) {
  static const char* const kNames[] = {"SQI_WORST_CLASS_A (unstable link)", "SQI_CLASS_A (unstable link)",
                                       "SQI_CLASS_B (unstable link)",       "SQI_CLASS_C (good link)",
                                       "SQI_CLASS_D (good link)",           "SQI_CLASS_E (good link)",
                                       "SQI_CLASS_F (very good link)",      "SQI_CLASS_G (very good link)"};
  // Indexes are the three-bit classes 0 to 7, so 3 gives "SQI_CLASS_C (good link)". The marker 255
  // lies outside that range and cannot be taken for a class.
  if (sqiClass >= 0 && sqiClass < 8) return kNames[sqiClass];
  return sqiClass == kSqiNotAvailable ? "<not available>" : "<unknown>";
}

LinkStateRegister linkStateRegister(int32_t phyType) {
  // A TJA1100 reports the link in bit 15 of register 23, the others in bit 2 of register 1.
  // Unknown and invalid type codes also take the second pair, so a caller always gets a usable
  // mask.
  return phyType == PHY_TYPE_TJA1100 ? LinkStateRegister{23, 0x8000} : LinkStateRegister{1, 0x0004};
}

void printPhyStatusHead(std::ostream& os, const MessageBase& message, int32_t busType, uint8_t channel, int32_t phyType,
                        int32_t linkState) {
  // setf with a mask changes just that group of flags, while fill and base persist after the
  // return. Both callers hold a StreamFormatGuard around this call and their own output.
  os.setf(std::ios_base::fixed, std::ios_base::floatfield);
  os.setf(std::ios_base::dec, std::ios_base::basefield);
  os.fill('0');
  printMessageHeader(os, message);
  // Printed counted from 1, whereas phyChannelName() uses the stored number: channel 0 is "#1" in
  // the text line and "#0" in the channel name.
  os << "  PHY STATUS  | " << getBusTypeName(busType) << " #" << (channel + 1) << ", ";
  printPhyType(os, phyType) << ": link ";
  printLinkState(os, linkState);
}

std::string phyChannelName(int32_t busType, uint8_t channel) {
  return std::string(getBusTypeName(busType)) + "_PHY #" + std::to_string(channel);
}

PhyStatusMessage::PhyStatusMessage(int32_t busType, uint8_t channel, uint8_t phyType,
                                   std::vector<RegisterValue> registers, uint64_t timeStamp)
    : MessageBase(MSGID_PHY_STATUS, timeStamp),
      busType_(busType),
      channel_(channel),
      phyType_(phyType),
      registers_(std::move(registers)) {}

std::unique_ptr<MessageBase> PhyStatusMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kPhyStatusLengthError);
  in.require(4);
  const int32_t busType = in.readUInt8();
  const uint8_t channel = in.readUInt8();
  const size_t count = in.readUInt8();  // 0: every pair the record holds
  const uint8_t phyType = in.readUInt8();
  std::vector<RegisterValue> registers;
  // A remainder shorter than a pair ends the loop: with count 0 and 10 bytes left, two pairs are
  // read and 2 bytes stay undecoded. A count larger than the record holds gives fewer pairs, not
  // an error.
  while (in.has(kPairSize) && (count == 0 || registers.size() < count)) {
    // Read into a local before the value, which keeps the register number ahead of it as in the
    // record.
    const uint16_t reg = in.readUInt16BE();
    registers.push_back({reg, in.readUInt16BE()});
  }
  auto message =
      std::make_unique<PhyStatusMessage>(busType, channel, phyType, std::move(registers), in.recordTimeStamp());
  message->setFlagWord(in.recordFlagWord());
  message->recorded_.keep(in);
  return message;
}

std::optional<uint16_t> PhyStatusMessage::getRegister(uint16_t reg) const {
  for (const RegisterValue& pair : registers_) {
    if (pair.reg == reg) return pair.value;
  }
  return std::nullopt;
}

int32_t PhyStatusMessage::getLinkState() const {
  const LinkStateRegister link = linkStateRegister(phyType_);
  int32_t state = LINK_STATE_UNKNOWN;
  for (const RegisterValue& pair : registers_) {
    // Keeps scanning after a match. If register 1 appears with 0x0004 and then 0x0000, this gives
    // down, while getLinkStateWithFallback() stops at the first and gives up.
    if (pair.reg == link.reg) state = (pair.value & link.mask) ? LINK_STATE_UP : LINK_STATE_DOWN;
  }
  return state;
}

int32_t PhyStatusMessage::getLinkStateWithFallback() const {
  LinkStateRegister link = linkStateRegister(phyType_);
  std::optional<uint16_t> value = getRegister(link.reg);
  // Only an absent register 23 leads here; one that is present with bit 15 clear means down. A
  // TJA1100 with just register 1 = 0x0004 is up here but unknown to getLinkState().
  if (!value && phyType_ == PHY_TYPE_TJA1100) {
    link = linkStateRegister(PHY_TYPE_UNKNOWN);
    value = getRegister(link.reg);
  }
  if (!value) return LINK_STATE_UNKNOWN;
  return (*value & link.mask) ? LINK_STATE_UP : LINK_STATE_DOWN;
}

uint8_t PhyStatusMessage::getSqiClass() const {
  const std::optional<uint16_t> value = getRegister(kSqiRegister);
  // The mask drops the bits above the class: 0x8060 >> 5 is 0x403, and & 7 leaves 3. The PHY type
  // is not checked, so register 23 of any type is read this way.
  return value ? static_cast<uint8_t>((*value >> 5) & 7) : kSqiNotAvailable;
}

std::unique_ptr<MessageBase> PhyStatusMessage::clone() const { return std::make_unique<PhyStatusMessage>(*this); }

uint32_t PhyStatusMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    if (recorded_.write(out)) return;
    out.writeUInt8(static_cast<uint8_t>(busType_));
    out.writeUInt8(channel_);
    // A count that does not fit the byte is written as 0 ("every pair of the record"), which
    // reads back the same pairs; the count modulo 256 would drop all but a few of them.
    out.writeUInt8(registers_.size() > 0xFF ? 0 : static_cast<uint8_t>(registers_.size()));
    out.writeUInt8(phyType_);
    for (const RegisterValue& pair : registers_) {
      out.writeUInt16BE(pair.reg);
      out.writeUInt16BE(pair.value);
    }
  });
}

// 16 is 12 plus the four head bytes, so three pairs give 16 + 12 = 28.
uint32_t PhyStatusMessage::getLength() const { return recorded_.length(static_cast<uint32_t>(16 + kPairSize * registers_.size())); }

bool PhyStatusMessage::equals(const MessageBase& other) const {
  const auto* phy = dynamic_cast<const PhyStatusMessage*>(&other);
  return phy != nullptr && phy->busType_ == busType_ && phy->channel_ == channel_ && phy->phyType_ == phyType_ &&
         phy->registers_ == registers_;
}

std::ostream& PhyStatusMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  printPhyStatusHead(os, *this, busType_, channel_, phyType_, getLinkState());
  for (const RegisterValue& pair : registers_) {
    // Number in decimal, value in four hex digits, as in ", 23=0x8060". The base is set on both
    // sides because it persists into the next round.
    os << ", " << std::dec << pair.reg << "=0x" << std::hex << std::setw(4) << std::setfill('0') << pair.value;
  }
  return os;
}

std::string PhyStatusMessage::toString() const { return printedLine(); }

std::string PhyStatusMessage::getChannelName() const { return phyChannelName(busType_, channel_); }

int64_t PhyStatusMessage::getChannelKey() const { return makeChannelKey(busType_, channel_, getModuleIndex()); }

void PhyStatusMessage::shiftChannel(int32_t offset) {
  // Wraps within the byte: channel 255 with offset 1 becomes 0.
  channel_ = static_cast<uint8_t>(channel_ + static_cast<uint32_t>(offset));
  // Keeps the payload in step with the field; otherwise getChannel() and the written record would
  // differ.
  recorded_.patchUInt8(1, channel_);  // bus type, then the channel
}
