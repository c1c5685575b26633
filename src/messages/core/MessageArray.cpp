#include "messages/core/MessageArray.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "messages/core/BigEndian.h"
#include "common/ChannelStartOffsets.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ChannelOffsetRenumbering.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageIds.h"
#include "messages/core/TraceRecord.h"

namespace {

// The channel number's place in a record, by message ID.
enum class ChannelField { None, Byte14, Byte15, Byte16, PortWord14 };

ChannelField channelFieldOf(uint16_t id) {
  switch (id) {
    case MSGID_SERIAL:
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX:
    case MSGID_LIN:
    case MSGID_CAN_EXT:
    case MSGID_TTY:
      return ChannelField::Byte14;
    case MSGID_MII:
    case MSGID_CCP_CRO:
    case MSGID_CCP_DTO:
    case MSGID_XCP:
    case MSGID_ECU_LOG:
      return ChannelField::Byte16;
    case MSGID_ANALOG:
    case MSGID_GPIO:
      return ChannelField::PortWord14;
    case MSGID_FLEXRAY_EXT:
    case MSGID_PHY_STATUS:
    case MSGID_PHY_STATUS_EXT:
      return ChannelField::Byte15;
    default:
      return ChannelField::None;
  }
}

// MOST150 record kinds to MOST frame kinds: control, packet data, Ethernet packets and
// synchronous data each have their own channel.
uint8_t most150Kind(uint8_t recordKind) {
  switch (recordKind) {
    case 0:
    case 240:
      return MOSTKIND_CTRL;
    case 1:
    case 17:
      return MOSTKIND_MDP;
    case 2:
    case 18:
      return MOSTKIND_MEP;
    case 3:
    case 32:
      return MOSTKIND_SYNC;
    default:
      return MOSTKIND_UNDEF;
  }
}

uint8_t most25Kind(uint8_t recordKind) {
  switch (recordKind) {
    case 0:
    case 240:
      return MOSTKIND_CTRL;
    case 1:
    case 17:
      return MOSTKIND_MDP;
    default:
      return MOSTKIND_UNDEF;
  }
}

}  // namespace

MessageArray::MessageArray(const uint8_t* record) {
  bytes_.assign(record, record + static_cast<size_t>(readRecordLength(record)) + 2);
}

MessageArray::MessageArray(const uint8_t* record, size_t available) {
  if (record == nullptr || available < 2 || static_cast<size_t>(readRecordLength(record)) + 2 > available)
    throw InvalidMessageException(InvalidMessageException::kInvalidLength, "Invalid MessageArray length");
  bytes_.assign(record, record + static_cast<size_t>(readRecordLength(record)) + 2);
}

uint32_t MessageArray::getRecordLength(bool useCached) const {
  if (useCached && cachedLength_ != 0) return cachedLength_;
  return readRecordLength(bytes_.data());
}

void MessageArray::copyTo(uint8_t* destination, size_t n) const {
  n = std::min(n, bytes_.size());
  if (n != 0) std::memcpy(destination, bytes_.data(), n);
}

uint8_t MessageArray::getChannel() const { return getChannelByte(bytes_.data(), bytes_.size()); }

uint8_t MessageArray::getChannelByte(const uint8_t* record, size_t size) {
  if (record == nullptr || size < 4) return 255;
  const auto has = [size](size_t offset, size_t width) { return offset + width <= size; };
  const uint16_t id = readUInt16BE(record + 2);
  if (id == MSGID_TESTTOOLS) return has(16, 1) ? record[16] : 255;
  switch (channelFieldOf(id)) {
    case ChannelField::Byte14:
      return has(14, 1) ? record[14] : 255;
    case ChannelField::Byte15:
      return has(15, 1) ? record[15] : 255;
    case ChannelField::Byte16:
      return has(16, 1) ? record[16] : 255;
    case ChannelField::PortWord14:
      return has(14, 2) ? static_cast<uint8_t>(readUInt16BE(record + 14)) : 255;
    case ChannelField::None:
      break;
  }
  return 255;
}

void MessageArray::setChannel(uint8_t channel) {
  switch (channelFieldOf(getMessageId())) {
    case ChannelField::Byte14:
      if (has(14, 1)) bytes_[14] = channel;
      break;
    case ChannelField::Byte15:
      if (has(15, 1)) bytes_[15] = channel;
      break;
    case ChannelField::Byte16:
      if (has(16, 1)) bytes_[16] = channel;
      break;
    case ChannelField::PortWord14:
      if (has(14, 2)) writeUInt16BE(bytes_.data() + 14, channel);
      break;
    case ChannelField::None:
      break;
  }
}

int64_t MessageArray::getChannelKey() const { return channelKeyOf(bytes_.data(), bytes_.size(), moduleIndex_); }

int64_t MessageArray::channelKeyOf(const uint8_t* record, size_t size, uint32_t moduleIndex) {
  if (record == nullptr || size < 4) return -1;
  const uint16_t id = readUInt16BE(record + 2);
  const auto has = [size](size_t offset, size_t width) { return offset + width <= size; };
  auto byteAt = [&](size_t offset) -> int { return has(offset, 1) ? record[offset] : -1; };
  auto key = [moduleIndex](int32_t bus, int channel) -> int64_t {
    return channel < 0 ? -1 : makeChannelKey(bus, static_cast<uint8_t>(channel), moduleIndex);
  };
  switch (id) {
    case MSGID_SERIAL:
      return key(BUSID_SERIAL, byteAt(14));
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX:
      return key(BUSID_ETHERNET, byteAt(14));
    case MSGID_LIN:
      return key(BUSID_LIN, byteAt(14));
    case MSGID_ECL:
      // ECL is one bus for the whole cluster: its key never carries a module.
      return makeChannelKey(BUSID_ECL, 0, 0);
    case MSGID_CAN_EXT:
      return key(BUSID_CAN, byteAt(14));
    case MSGID_TTY:
      return key(BUSID_TTY, byteAt(14));
    case MSGID_MII:
      return key(BUSID_MII, byteAt(16));
    case MSGID_MOST150: {
      const int kind = byteAt(14);
      return kind < 0 ? -1 : key(BUSID_MOST150, most150Kind(static_cast<uint8_t>(kind)));
    }
    case MSGID_ANALOG:
    case MSGID_GPIO:
      if (!has(14, 2)) return -1;
      return key(id == MSGID_ANALOG ? BUSID_ANALOG : BUSID_GPIO, static_cast<uint8_t>(readUInt16BE(record + 14)));
    case MSGID_MOST25: {
      const int kind = byteAt(14);
      return kind < 0 ? -1 : key(BUSID_MOST25, most25Kind(static_cast<uint8_t>(kind)));
    }
    case MSGID_FLEXRAY_EXT:
      return key(BUSID_FLEXRAY, byteAt(15));
    case MSGID_GPS:
      return key(BUSID_GPS, 0);
    case MSGID_CCP_CRO:
    case MSGID_CCP_DTO:
    case MSGID_XCP:
    case MSGID_ECU_LOG:
      return key(BUSID_CCP_XCP, byteAt(16));
    case MSGID_PHY_STATUS:
    case MSGID_PHY_STATUS_EXT: {
      // The record names its bus.
      const int bus = byteAt(14);
      return bus < 0 ? -1 : key(bus, byteAt(15));
    }
    default:
      return -1;
  }
}

int32_t MessageArray::getPortCount() const {
  const uint16_t id = getMessageId();
  if (id != MSGID_ANALOG && id != MSGID_GPIO) return -1;
  if (bytes_.size() < kRecordHeaderBytes) return 0;
  const size_t portBytes = id == MSGID_ANALOG ? 9 : 7;
  return static_cast<int32_t>((bytes_.size() - kRecordHeaderBytes) / portBytes);
}

uint8_t MessageArray::getTesttoolsInterface() const {
  assert(getMessageId() == MSGID_TESTTOOLS);
  return has(15, 1) ? bytes_[15] : uint8_t{0};
}

uint8_t MessageArray::getTesttoolsChannel() const {
  assert(getMessageId() == MSGID_TESTTOOLS);
  return has(16, 1) ? bytes_[16] : 255;
}

void MessageArray::setTesttoolsChannel(uint8_t channel) {
  assert(getMessageId() == MSGID_TESTTOOLS);
  if (has(16, 1)) bytes_[16] = channel;
}

void MessageArray::shiftTesttoolsChannel(const ChannelStartOffsets& offsets) {
  assert(getMessageId() == MSGID_TESTTOOLS);
  if (has(16, 1)) {
    const uint8_t channel = getTesttoolsChannel();
    int32_t first = 1;
    switch (getTesttoolsInterface()) {
      case BUSID_CAN: first = offsets.getCANOffset(); break;
      case BUSID_SERIAL: first = offsets.getSerialOffset(); break;
      case BUSID_FLEXRAY: first = offsets.getFlexRayOffset(); break;
      case BUSID_LIN: first = offsets.getLINOffset(); break;
      case BUSID_ETHERNET:
        first = channel < 100 ? offsets.getEthernetOffset() : offsets.getEthernetFPGAEOffset();
        break;
      case BUSID_ANALOG: first = offsets.getAnalogOffset(); break;
      case BUSID_CCP_XCP: first = offsets.getCCPXCPOffset(); break;
      case BUSID_GPIO: first = offsets.getGpioOffset(); break;
      case BUSID_TTY: first = offsets.getTTYOffset(); break;
      case BUSID_MII: first = offsets.getMIIOffset(); break;
      default: break;
    }
    const auto shifted = static_cast<uint8_t>(channel + channelOffsetDelta(first));
    if (shifted != channel) setTesttoolsChannel(shifted);
  }
  if (offsets.getMainboardNumber() != 0) setModuleIndex(static_cast<uint32_t>(offsets.getMainboardNumber()));
}

bool MessageArray::isSameMessage(const MessageArray& other) const {
  if (getRecordLength(false) != other.getRecordLength(false)) return false;
  if (getMessageId() != other.getMessageId()) return false;
  if (getRecordSize() <= kRecordHeaderBytes || other.getRecordSize() <= kRecordHeaderBytes) return false;
  return std::equal(bytes_.begin() + kRecordHeaderBytes, bytes_.end(), other.bytes_.begin() + kRecordHeaderBytes,
                    other.bytes_.end());
}

std::ostream& writeHexBytes(std::ostream& os, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (i != 0) os << ' ';
    os.width(2);
    os << static_cast<unsigned>(bytes[i]);
  }
  return os;
}

std::ostream& writeHexByteRange(std::ostream& os, const uint8_t* first, const uint8_t* last) {
  return writeHexBytes(os, first, static_cast<size_t>(last - first));
}
