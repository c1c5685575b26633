#include "messages/ethernet/PduDataMessage.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "common/StreamWriters.h"
#include "messages/core/BigEndian.h"
#include "messages/core/ByteWriter.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"

uint32_t pduHeaderSize(uint8_t headerKind) {
  switch (headerKind) {
    case PHT_SHORT: return 4;
    case PHT_LONG: return 8;
    case PHT_SPDU:
    case PHT_SOMEIP: return 16;
    default: return 0;
  }
}

bool readPduHeader(uint8_t headerKind, const uint8_t* bytes, size_t byteCount, size_t offset, int32_t& identifier,
                   uint32_t& length) {
  if (offset >= byteCount || byteCount < pduHeaderSize(headerKind)) return false;
  switch (headerKind) {
    case PHT_SHORT:
      if (offset + 4 >= byteCount) return false;
      identifier = static_cast<int32_t>(readUInt32BE(bytes + offset) >> 8);
      length = bytes[offset + 3];
      return true;
    case PHT_LONG:
    case PHT_SPDU:
    case PHT_SOMEIP:
      if (offset + 8 >= byteCount) return false;
      identifier = static_cast<int32_t>(readUInt32BE(bytes + offset));
      length = readUInt32BE(bytes + offset + 4);
      return true;
    default: return false;
  }
}

std::ostream& printPduHeaderType(std::ostream& os, int32_t headerKind) {
  static const char* const kNames[] = {"PHT_SHORT", "PHT_LONG", "PHT_SPDU", "PHT_SOMEIP"};
  if (headerKind >= 0 && headerKind < 4) return os << kNames[headerKind];
  return writeUnknownEnumValue(os, headerKind);
}

PduDataMessage::PduDataMessage(uint64_t timeStamp, uint8_t headerKind, int32_t busKind, uint8_t channel,
                               std::vector<uint8_t> pduBytes)
    : MessageBase(MSGID_APIX_ASHELL, timeStamp),
      headerKind_(headerKind),
      pduBytes_(std::move(pduBytes)),
      busKind_(busKind),
      channel_(channel) {
  readPduHeader(headerKind_, pduBytes_.data(), pduBytes_.size(), 0, identifier_, dataLength_);
}

std::vector<uint8_t> PduDataMessage::getPayload() const {
  const size_t header = pduHeaderSize(headerKind_);
  if (pduBytes_.size() <= header) return {};
  return std::vector<uint8_t>(pduBytes_.begin() + static_cast<std::ptrdiff_t>(header), pduBytes_.end());
}

std::unique_ptr<MessageBase> PduDataMessage::clone() const { return std::make_unique<PduDataMessage>(*this); }

uint32_t PduDataMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    out.writeBytes(pduBytes_);
  });
}

uint32_t PduDataMessage::getLength() const { return static_cast<uint32_t>(12 + pduBytes_.size()); }

bool PduDataMessage::equals(const MessageBase& other) const {
  if (other.getMessageId() != MSGID_APIX_ASHELL) return false;
  const auto* pdu = dynamic_cast<const PduDataMessage*>(&other);
  return pdu != nullptr && pdu->getTimeStamp() == getTimeStamp() && pdu->identifier_ == identifier_ &&
         pdu->dataLength_ == dataLength_ && pdu->headerKind_ == headerKind_ && pdu->pduBytes_ == pduBytes_;
}

std::ostream& PduDataMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  os.setf(std::ios_base::hex | std::ios_base::uppercase | std::ios_base::fixed);
  os.fill('0');
  os << MessageBase::toString() << "       PDU #" << std::dec << identifier_ << " | [";
  printPduHeaderType(os, headerKind_) << "] dataLength=" << std::dec << dataLength_ << ", " << std::hex;
  const std::vector<uint8_t> payload = getPayload();
  for (size_t i = 0; i < payload.size(); ++i) {
    if (i != 0) os << ' ';
    os << std::setw(2) << static_cast<unsigned>(payload[i]);
  }
  return os;
}

bool createPduDataMessage(uint64_t timeStamp, int32_t busKind, uint8_t channel, const std::vector<uint8_t>& frame,
                          uint8_t headerKind, PduMessageList& out) {
  size_t offset = 0;
  for (;;) {
    int32_t identifier = 0;
    uint32_t length = 0;
    if (!readPduHeader(headerKind, frame.data(), frame.size(), offset, identifier, length)) break;
    // 64-bit sum: a 32-bit length from the frame cannot wrap it.
    const uint64_t end = uint64_t{offset} + pduHeaderSize(headerKind) + length;
    if (end > frame.size() || length == 0) break;
    out.push_back(
        std::make_unique<PduDataMessage>(timeStamp, headerKind, busKind, channel,
                                         std::vector<uint8_t>(frame.begin() + static_cast<std::ptrdiff_t>(offset),
                                                              frame.begin() + static_cast<std::ptrdiff_t>(end))));
    offset = static_cast<size_t>(end);
  }
  return !out.empty();
}

bool extractPdusFromCan(const CANTraceMessageBase& message, PduMessageList& out) {
  if (message.getErrorCode() == 0) {
    const std::vector<uint8_t> frame(message.getData(), message.getData() + message.getDlc());
    createPduDataMessage(message.getTimeStamp(), kPduBusCan, message.getChannel(), frame, PHT_SHORT, out);
  }
  return !out.empty();
}

bool extractPdusFromEthernet(const EthernetTraceMessage& message, PduMessageList& out) {
  const ethernetproto_t protocol = message.getProtocol();
  if (protocol == ETHPROTO_SPYMODE || protocol == ETHPROTO_MII) {
    createPduDataMessage(message.getTimeStamp(), kPduBusEthernet, message.getChannel(),
                         getEthernetPayload(message.getFrame()), PHT_LONG, out);
  }
  return !out.empty();
}

bool extractPdusFromMii(const MIITraceMessage& message, PduMessageList& out) {
  createPduDataMessage(message.getTimeStamp(), kPduBusEthernet, message.getChannel(),
                       getEthernetPayload(message.getFrame()), PHT_LONG, out);
  return !out.empty();
}

bool extractPdusFromFlexRay(const FlexRayExtTraceMessage& message, PduMessageList& out) {
  const uint8_t kind = message.getFrameType();
  if (kind == qdpFlexRayHeader_t::FR_STATIC || kind == qdpFlexRayHeader_t::FR_DYNAMIC) {
    createPduDataMessage(message.getTimeStamp(), kPduBusFlexRay, message.getChannel(),
                         message.getFrame().getPayloadBytes(), PHT_SHORT, out);
  }
  return !out.empty();
}

std::vector<uint8_t> getEthernetPayload(const std::vector<uint8_t>& frame) {
  constexpr uint16_t kVlan = 0x8100;
  constexpr uint16_t kVlanDouble = 0x9100;
  constexpr uint16_t kIpv4 = 0x0800;
  constexpr uint16_t kIpv6 = 0x86DD;
  constexpr uint8_t kUdp = 17;
  constexpr uint8_t kTcp = 6;
  const size_t size = frame.size();
  const uint8_t* bytes = frame.data();
  if (size < 14) return {};

  size_t typeOffset = 12;
  uint16_t etherType = readUInt16BE(bytes + typeOffset);
  while (etherType == kVlan || etherType == kVlanDouble) {
    // The tag's control word, then the next EtherType.
    if (typeOffset + 6 > size) return {};
    typeOffset += 4;
    etherType = readUInt16BE(bytes + typeOffset);
  }
  size_t offset = typeOffset + 2;

  int protocol = -1;
  if (etherType == kIpv4) {
    if (offset + 20 > size) return {};
    const size_t headerSize = size_t{bytes[offset] & 0x0Fu} * 4;
    // An IHL below 5 cannot hold the fixed header: nothing sensible follows it.
    if (headerSize < 20 || offset + headerSize > size) return {};
    protocol = bytes[offset + 9];
    offset += headerSize;
  } else if (etherType == kIpv6) {
    if (offset + 40 > size) return {};
    protocol = bytes[offset + 6];
    offset += 40;
  }

  if (protocol == kUdp) {
    if (offset + 8 > size) return {};
    offset += 8;
  } else if (protocol == kTcp) {
    if (offset + 20 > size) return {};
    const size_t headerSize = size_t{static_cast<uint8_t>(bytes[offset + 12] >> 4)} * 4;
    if (headerSize < 20 || offset + headerSize > size) return {};
    offset += headerSize;
  }
  if (offset >= size) return {};
  return std::vector<uint8_t>(frame.begin() + static_cast<std::ptrdiff_t>(offset), frame.end());
}
