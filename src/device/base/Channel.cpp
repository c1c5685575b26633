/*
 * Converts a recording channel between its fields, a packed 64-bit key, a public type code and
 * texts. Bus type decides how the other fields are read: a MOST channel is told apart by its
 * sub-kind, other channels by a number made from the index and either the offset or the mapping.
 * The key constructor undoes getUniqueKey, and initFromName undoes getFormatsFileName. Nothing
 * here locks, so threads that share a changing channel must do so themselves.
 */
#include "device/base/Channel.h"

#include <tuple>

#include "device/base/ChannelNames.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageIds.h"

namespace {

// Key, constructor and names all use this test to choose between sub-kind and index, so they must
// keep agreeing on it.
bool channelIsMost(int32_t busType) { return busType == BUSID_MOST25 || busType == BUSID_MOST150; }

// The bus-type byte of a key names no bus from this value on.
constexpr int64_t kChannelFirstUnknownKeyBus = BUSID_WAKEUPLINE + 1;

}  // namespace

Channel::Channel(int32_t busType, uint8_t index, int32_t subKind, std::string name)
    : busType_(busType), index_(index), subKind_(subKind), name_(std::move(name)), mappedIndex_(index) {}

// The key 0x0000000700000502 gives mainboard number 7, bus byte 5 and low byte 2. Bits 16 to 31
// are ignored.
Channel::Channel(int64_t key) : Channel(BUSID_UNKNOWN, 0, MOSTKIND_UNDEF, std::string()) {
  // Taken apart like other keys, -1 would give mainboard number 4294967295 and index 255.
  if (key == -1) return;
  const uint64_t bits = static_cast<uint64_t>(key);
  mainboardNumber_ = static_cast<uint32_t>(bits >> 32);
  const int64_t bus = static_cast<int64_t>((bits >> 8) & 0xFF);
  busType_ = bus >= kChannelFirstUnknownKeyBus ? BUSID_UNKNOWN : static_cast<int32_t>(bus);
  const uint8_t low = static_cast<uint8_t>(bits & 0xFF);
  if (channelIsMost(busType_)) {
    subKind_ = low;
  } else {
    index_ = low;
  }
  // The delegated constructor set mappedIndex_ from index 0, so it has to follow the index just
  // read.
  mappedIndex_ = index_;
}

// Lossy for MOST: control and status share one code, and a sub-kind without a code on that bus,
// such as MEP on MOST25, gives CH_UNDEFINED. Other buses ignore the sub-kind.
int32_t Channel::getChType() const {
  switch (busType_) {
    case BUSID_CAN: return CH_CAN;
    case BUSID_SERIAL: return CH_SERIAL;
    case BUSID_FLEXRAY: return CH_FLEXRAY;
    case BUSID_LIN: return CH_LIN;
    case BUSID_ETHERNET: return CH_ETHERNET;
    case BUSID_CAMERA: return CH_CAMERA;
    case BUSID_ANALOG: return CH_ANALOG_IN;
    case BUSID_CCP_XCP: return CH_CCPXCP;
    case BUSID_GPIO: return CH_DIGITAL_IN;
    case BUSID_GPS: return CH_GPS;
    case BUSID_ECL: return CH_ECL;
    case BUSID_COMPLEXFILTER: return CH_COMPLEXFILTER;
    case BUSID_TTY: return CH_TTY;
    case BUSID_MII: return CH_MII;
    case BUSID_MOST25:
      switch (subKind_) {
        case MOSTKIND_CTRL:
        case MOSTKIND_STATUS: return CH_MOST25_CTRL;
        case MOSTKIND_MDP: return CH_MOST25_MDP;
        case MOSTKIND_SYNC: return CH_MOST25_SYNC;
        default: return CH_UNDEFINED;
      }
    case BUSID_MOST150:
      switch (subKind_) {
        case MOSTKIND_CTRL:
        case MOSTKIND_STATUS: return CH_MOST150_CTRL;
        case MOSTKIND_MDP: return CH_MOST150_MDP;
        case MOSTKIND_MEP: return CH_MOST150_MEP;
        case MOSTKIND_SYNC: return CH_MOST150_STREAM;
        default: return CH_UNDEFINED;
      }
    default: return CH_UNDEFINED;
  }
}

void Channel::setMainboardNumber(uint32_t number, bool saveCurrent) {
  // With number 7, two calls (0, true) keep 7 as the saved number; without the flag the second
  // would save 0 over it.
  if (saveCurrent && !mainboardNumberSaved_) {
    savedMainboardNumber_ = mainboardNumber_;
    mainboardNumberSaved_ = true;
  }
  mainboardNumber_ = number;
}

uint8_t Channel::getLogicalIndex(bool zeroBased) const {
  // Unsigned arithmetic: offsets come from configuration files and may be anything.
  const uint32_t first = zeroBased ? 0 : 1;
  if (mappingActive_) return static_cast<uint8_t>(mappedIndex_ + first);
  // Index 2 with offset 4 gives 5 zero-based and 6 one-based. An offset of 0 is taken as it is:
  // index 0 then gives 255 and 0.
  return static_cast<uint8_t>(index_ + static_cast<uint32_t>(offset_) - 1 + first);
}

int64_t Channel::getUniqueKey() const {
  uint8_t low;
  if (channelIsMost(busType_)) {
    // The index is left out, so MOST channels with the same bus, sub-kind and mainboard number
    // share one key.
    low = static_cast<uint8_t>(subKind_);
  } else if (mappingActive_) {
    low = mappedIndex_;
  } else {
    // Index 2 with offset 4 gives low byte 5. A channel built from that key has index 5 and offset
    // 1, which yields the same key again.
    const uint32_t offset = offset_ == 0 ? 1 : static_cast<uint32_t>(offset_);
    low = static_cast<uint8_t>(index_ + offset - 1);
  }
  return makeChannelKey(busType_, low, mainboardNumber_);
}

std::string Channel::nameWith(std::string (*format)(int64_t, int32_t), int32_t offset) const {
  std::string text = getBusTypeName(busType_);
  if (channelIsMost(busType_)) return text + ' ' + getMostFrameKindName(static_cast<uint32_t>(subKind_));
  // The sum is made in 64 bits and does not wrap: index 255 with offset 1 reads "CAN #256", while
  // getLogicalNumber gives 0.
  return text + " #" + format(int64_t{index_} + offset, busType_);
}

std::string Channel::getDisplayName() const {
  // A FlexRay name stands for the channel byte the key carries, where an offset of 0 counts as 1.
  return nameWith(&formatChannelNumber, busType_ == BUSID_FLEXRAY && offset_ == 0 ? 1 : offset_);
}

std::string Channel::getFormatsFileName() const { return nameWith(&formatFileChannelNumber, offset_); }

std::vector<uint16_t> Channel::getMessageIds() const {
  switch (busType_) {
    case BUSID_CAN: return {MSGID_CAN, MSGID_CAN_EXT};
    case BUSID_SERIAL: return {MSGID_SERIAL};
    case BUSID_MOST25: return {MSGID_MOST25, MSGID_LOST};
    case BUSID_FLEXRAY: return {MSGID_FLEXRAY};
    case BUSID_LIN: return {MSGID_LIN};
    case BUSID_ETHERNET: return {MSGID_ETHERNET_RX, MSGID_ETHERNET_TX};
    case BUSID_MOST150: return {MSGID_MOST150};
    case BUSID_ANALOG: return {MSGID_ANALOG};
    case BUSID_CCP_XCP: return {MSGID_CCP_CRO, MSGID_CCP_DTO, MSGID_XCP};
    case BUSID_GPIO: return {MSGID_GPIO};
    case BUSID_GPS: return {MSGID_GPS};
    case BUSID_ECL: return {MSGID_ECL};
    case BUSID_MII: return {MSGID_MII};
    // Camera, complex-filter and TTY channels end here as well, although getChType has codes for
    // them.
    default: return {};
  }
}

// "FlexRay_1B" read one-based parses to 3 and gives index 2; getFormatsFileName then writes
// "FlexRay #1B". When the result is false, bus type and perhaps sub-kind have already been
// overwritten.
bool Channel::initFromName(std::string_view name, bool numberIsZeroBased) {
  busType_ = findBusTypeByName(name);
  if (busType_ == BUSID_UNKNOWN) return false;
  std::string_view rest = name.substr(std::string_view(getBusTypeName(busType_)).size());
  while (!rest.empty() && (rest.front() == '_' || rest.front() == ' ')) rest.remove_prefix(1);
  // The sub-kind must stand at the very start of the rest, hence the separators are removed first.
  // A '#' may stay, since parseChannelNumber skips to the first digit.
  subKind_ = findSubKindByName(rest);
  int64_t number = parseChannelNumber(rest, busType_);
  // Decided before the decrement, because a one-based 0 also becomes -1.
  const bool numberGiven = number != -1;
  if (numberGiven) {
    if (!numberIsZeroBased) --number;
    // A number no 8-bit index holds (a one-based 0 among them) names no channel; wrapping it
    // would silently pick another one.
    if (number < 0 || number > UINT8_MAX) return false;
    index_ = static_cast<uint8_t>(number);
  } else if (subKind_ == MOSTKIND_UNDEF) {
    // A sub-kind alone is enough, as in "MOST150 CTRL"; index_ then keeps its earlier value.
    return false;
  }
  mainboardNumber_ = 0;
  // Offset 1 makes "CAN #2", stored as index 1, display as "CAN #2" again. The configured name and
  // a saved mainboard number are not reset.
  offset_ = 1;
  mappedIndex_ = index_;
  mappingActive_ = false;
  return true;
}

bool Channel::operator==(const Channel& other) const {
  return std::tie(busType_, index_, subKind_, mainboardNumber_, offset_) ==
         std::tie(other.busType_, other.index_, other.subKind_, other.mainboardNumber_, other.offset_);
}

bool Channel::operator<(const Channel& other) const {
  // Must compare the same fields as operator==, or ordered containers and equality would disagree
  // about duplicates.
  return std::tie(busType_, index_, subKind_, mainboardNumber_, offset_) <
         std::tie(other.busType_, other.index_, other.subKind_, other.mainboardNumber_, other.offset_);
}

std::ostream& operator<<(std::ostream& os, const Channel& channel) {
  // The casts to unsigned matter: a uint8_t would be streamed as a character.
  return os << '[' << static_cast<int32_t>(channel.getChannelType()) << "] index "
            << static_cast<unsigned>(channel.getLogicalNumber()) << " (phys " << static_cast<unsigned>(channel.getIndex())
            << ") mbnr " << channel.getMainboardNumber();
}
