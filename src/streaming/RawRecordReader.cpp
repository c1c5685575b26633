#include "streaming/RawRecordReader.h"

#include <algorithm>

#include "messages/can/CANExtTraceMessage.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/core/BigEndian.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"
#include "streaming/RawRecordMessage.h"
#include "streaming/StreamingChannelStarts.h"

namespace {

// Record offsets from the length word: the header, then the payload.
constexpr size_t kPayloadAt = 14;
// CAN: the identifier word's bit 29 is reserved, bits 30 and 31 give the format.
constexpr uint32_t kCanReservedBit = 0x20000000u;
// LIN: channel, status, bit time, frame time; then for a frame break, delimiter and header
// time, identifier and count before the bytes.
constexpr size_t kLinWakeUpBytes = 20;
constexpr size_t kLinFrameBytes = 28;
// FlexRay: the header (kind, channel, raw count), the frame's fields up to the cycle, and the
// trailer CRC behind the payload words.
constexpr size_t kFlexRayFixedBytes = 25;
constexpr size_t kFlexRayCrcBytes = 3;

bool mappedChannel(const ChannelMapping& mapping, int32_t bus, uint8_t channel, uint8_t& mapped) {
  ChannelMapping::Entry entry{};
  if (!mapping.findMapping(static_cast<busid_t>(bus), channel, entry)) return false;
  mapped = entry.target;
  return true;
}

}  // namespace

RawRecordReader::RawRecordReader(const StreamingFilterSet& filters, const ChannelStartOffsets& starts,
                                 const ChannelMapping& mapping)
    : filters_(filters), starts_(starts), mapping_(mapping), moved_(starts.hasOffsets()) {
  can_ = knownFactory(MSGID_CAN_EXT);
  lin_ = knownFactory(MSGID_LIN);
  flexRay_ = knownFactory(MSGID_FLEXRAY_EXT);
  ethernetRx_ = knownFactory(MSGID_ETHERNET_RX);
  ethernetTx_ = knownFactory(MSGID_ETHERNET_TX);
}

bool RawRecordReader::knownFactory(uint16_t messageId) const {
  // A host that decodes a kind with a factory of its own gets its records decoded by it.
  const MessageFactory factory = findMessageFactory(messageId);
  switch (messageId) {
    case MSGID_CAN_EXT: return factory == &CANExtTraceMessage::parse;
    case MSGID_LIN: return factory == &LINTraceMessage::create;
    case MSGID_FLEXRAY_EXT: return factory == &FlexRayExtTraceMessage::create;
    case MSGID_ETHERNET_RX: return factory == &EthernetTraceMessage_RX::create;
    case MSGID_ETHERNET_TX: return factory == &EthernetTraceMessage_TX::create;
    default: return false;
  }
}

RawRecordReader::Result RawRecordReader::read(std::span<const uint8_t> record, bool stamp, uint64_t stampOffset,
                                              RawRecordMessage& into, uint64_t& recordTime) const {
  const size_t n = record.size();
  const uint8_t* r = record.data();
  // Only a record whose length word covers exactly the bytes framed, as the decoder reads them.
  if (n < kPayloadAt + 2 || static_cast<size_t>(readUInt16BE(r)) + 2 != n) return Result::Left;
  const uint16_t id = readUInt16BE(r + 2);
  SourceNameFields name{id, r[kPayloadAt], 0, 0};
  int32_t bus = 0;
  // The checks are the decoder's: a record it refuses is left to it, so that it is refused as
  // before.
  switch (id) {
    case MSGID_CAN_EXT: {
      if (!can_ || n < 17) return Result::Left;
      const uint8_t frameType = r[15];
      if (frameType > CAN_FRAME_TXRQ || (r[16] & CAN_STATE_RESERVED_MASK) != 0) return Result::Left;
      name.second = frameType;
      if (frameType != CAN_FRAME_ERROR) {
        if (n < 22) return Result::Left;
        const uint32_t word = readUInt32BE(r + 18);
        if ((word & kCanReservedBit) != 0) return Result::Left;
        if (std::min<size_t>(r[17], CANTraceMessageBase::kMaxDataLength) > n - 22) return Result::Left;
        // Bit 31 extended, bit 30 CAN FD: the formats count as the two bits do.
        const auto format = static_cast<int32_t>(((word >> 29) & 2u) | (word >> 31));
        name.first = CANTraceMessageBase::maskCanId(word, format);
      }
      bus = BUSID_CAN;
      break;
    }
    case MSGID_LIN: {
      if (!lin_ || n < kLinWakeUpBytes) return Result::Left;
      if ((r[15] & LINTraceMessage::kWakeUpStatusBit) == 0) {
        if (n < kLinFrameBytes || kLinFrameBytes + r[27] > n) return Result::Left;
        name.first = r[26] & 0x3Fu;
      }
      bus = BUSID_LIN;
      break;
    }
    case MSGID_FLEXRAY_EXT: {
      if (!flexRay_ || n < kFlexRayFixedBytes) return Result::Left;
      const uint8_t kind = r[14];
      if (!qdpFlexRayHeader_t::isValidType(kind) || kind == qdpFlexRayHeader_t::FR_INVALID) return Result::Left;
      const size_t words = r[21] & 0x7Fu;
      if (kFlexRayFixedBytes + 2 * words + kFlexRayCrcBytes > n) return Result::Left;
      name.channel = r[15];
      name.first = readUInt16BE(r + 19) & 0x7FFu;
      name.second = r[24] & 0x3F;
      bus = BUSID_FLEXRAY;
      break;
    }
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX: {
      if (!(id == MSGID_ETHERNET_RX ? ethernetRx_ : ethernetTx_) || filters_.hasEthernetTextFilters())
        return Result::Left;
      const uint8_t protocol = r[15];
      // DLT and MII captures carry sub-headers (and DLT's name its ECU); an empty frame is
      // refused by one of the two decoders.
      if (protocol > ETHPROTO_TCPSERVER || protocol == ETHPROTO_DLT || protocol == ETHPROTO_MII || n == kPayloadAt + 2)
        return Result::Left;
      name.second = protocol;
      bus = BUSID_ETHERNET;
      break;
    }
    default: return Result::Left;
  }
  recordTime = readUInt64BE(r + 6);

  // Into the joint numbering, as the decoding path moves the message and its bytes.
  const int32_t shift = moved_ ? StreamingChannelStarts::shiftOfRecord(id, name.channel, starts_) : 0;
  name.channel = static_cast<uint8_t>(name.channel + static_cast<uint32_t>(shift));
  // Records of a logger's own stream carry module index 0, as their decoded messages do.
  const int64_t key = makeChannelKey(bus, name.channel, 0);
  if (filters_.hasAnyFilter()) {
    bool passes = true;
    switch (id) {
      case MSGID_CAN_EXT: passes = filters_.passesCanId(key, name.first); break;
      case MSGID_LIN: passes = filters_.passesLinId(key, name.first); break;
      case MSGID_FLEXRAY_EXT:
        passes = filters_.passesFlexRayFrame(key, name.first, static_cast<uint32_t>(name.second));
        break;
      default: break;
    }
    if (!passes) return Result::Refused;
  }

  std::vector<uint8_t>& bytes = into.mutableByteArray();
  // The sync word stands right before the length word.
  bytes.assign(r - 2, r + n);
  if (shift != 0) StreamingChannelStarts::moveRecordBytes(bytes, starts_);
  uint64_t time = recordTime;
  if (stamp) {
    time += stampOffset;
    writeUInt64BE(bytes.data() + 8, time);
  }
  if (!mapping_.getMappings().empty()) mapRecordChannel(bytes, id, mapping_);
  into.set(id, readUInt16BE(r + 4), time, key, name);
  return Result::Passed;
}

void RawRecordReader::mapRecordChannel(std::vector<uint8_t>& raw, uint16_t messageId, const ChannelMapping& mapping) {
  const size_t sync = raw.size() >= 2 && raw[0] == 0x55 && raw[1] == 0xAA ? 2 : 0;
  int32_t bus = 0;
  switch (messageId) {
    case MSGID_CAN_EXT: bus = BUSID_CAN; break;
    case MSGID_SERIAL: bus = BUSID_SERIAL; break;
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX: bus = BUSID_ETHERNET; break;
    case MSGID_FLEXRAY_EXT: bus = BUSID_FLEXRAY; break;
    case MSGID_LIN: bus = BUSID_LIN; break;
    case MSGID_MII:
    case MSGID_PHY_STATUS_EXT: bus = BUSID_MII; break;
    case MSGID_ANALOG: bus = BUSID_ANALOG; break;
    case MSGID_GPIO: bus = BUSID_GPIO; break;
    case MSGID_CCP_CRO:
    case MSGID_XCP:
    case MSGID_ECU_LOG: bus = BUSID_CCP_XCP; break;
    default: return;
  }
  const uint8_t channel = raw.size() < sync + 4 ? uint8_t{255}
                                                 : MessageArray::getChannelByte(raw.data() + sync, raw.size() - sync);
  uint8_t mapped = 0;
  if (!mappedChannel(mapping, bus, channel, mapped)) return;
  auto writeAt = [&](size_t offset) {
    if (raw.size() > offset) raw[offset] = mapped;
  };
  switch (messageId) {
    case MSGID_SERIAL:
    case MSGID_ETHERNET_RX:
    case MSGID_LIN:
    case MSGID_ETHERNET_TX:
    case MSGID_CAN_EXT: writeAt(14 + sync); break;
    case MSGID_MII:
    case MSGID_CCP_CRO:
    case MSGID_XCP:
    case MSGID_ECU_LOG: writeAt(16 + sync); break;
    case MSGID_ANALOG:
    case MSGID_GPIO:
      if (raw.size() >= 16 + sync) writeUInt16BE(raw.data() + 14 + sync, mapped);
      break;
    case MSGID_FLEXRAY_EXT:
    case MSGID_PHY_STATUS_EXT: writeAt(15 + sync); break;
    default: break;
  }
}
