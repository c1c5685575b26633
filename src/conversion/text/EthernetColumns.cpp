// Columns of Ethernet records, MII spy frames and the header of one Ethernet frame.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/text/ColumnKeys.h"
#include "conversion/text/ColumnValueTexts.h"
#include "conversion/text/ColumnWriters.h"
#include "conversion/text/EnumTexts.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"

// Named, not anonymous: the library builds in unity mode beside the other kinds' files.
namespace ethernetcolumns {

constexpr size_t kMacHeaderLength = 14;
constexpr size_t kTagLength = 4;
constexpr size_t kIpv4HeaderLength = 20;
constexpr size_t kIpv6HeaderLength = 40;
constexpr size_t kUdpHeaderLength = 8;
constexpr size_t kTcpHeaderLength = 20;

// Only 0x9100 counts as an outer tag: 0x88A8 frames show no S-TAG.
constexpr uint16_t kOuterTagType = 0x9100;
constexpr uint16_t kInnerTagType = 0x8100;
constexpr uint16_t kIpv4Type = 0x0800;
constexpr uint16_t kIpv6Type = 0x86DD;
constexpr uint8_t kTcpProtocol = 6;
constexpr uint8_t kUdpProtocol = 17;

// What a frame that lacks a part shows in that part's column.
constexpr const char* kAbsent = "-";

// Where the records carry their frame, counted from the record's first byte: a host that reads
// the raw record finds the frame there.
constexpr const char* kSpyModeFrameOffset = "16";
constexpr const char* kSpyPlusFrameOffset = "22";
constexpr const char* kMiiFrameOffset = "26";

uint16_t read16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

// A VLAN tag of the given type at the position: its whole control word (priority, drop bit and
// VLAN together) in decimal, and the type that follows it. "-" when the frame has no such tag.
// False when the tag is announced but the frame ends inside it.
bool tagColumn(const uint8_t* frame, size_t length, size_t& position, uint16_t& type, uint16_t tagType,
               std::string_view key, KeyValueList& list) {
  if (type != tagType) {
    textcolumns::addColumn(list, key, kAbsent);
    return true;
  }
  if (length < position + kTagLength) return false;
  textcolumns::addColumn(list, key, columntexts::decimalText(read16(frame + position)));
  type = read16(frame + position + 2);
  position += kTagLength;
  return true;
}

}  // namespace ethernetcolumns

namespace textcolumns {

bool columnizeEthernetFrame(const uint8_t* frame, size_t length, KeyValueList& list) {
  using namespace ethernetcolumns;
  if (length < kMacHeaderLength) return false;
  addColumn(list, columnkeys::kPayloadLength, columntexts::decimalText(length));
  const uint8_t* mac = frame;
  addColumn(list, columnkeys::kEthDstMac, readMacAddressText(mac));
  addColumn(list, columnkeys::kEthSrcMac, readMacAddressText(mac));
  uint16_t type = read16(frame + 12);
  // Every header is checked against the frame's length before a byte of it is read; the
  // position is the length that the headers read so far need.
  size_t position = kMacHeaderLength;
  if (!tagColumn(frame, length, position, type, kOuterTagType, columnkeys::kSTag, list)) return false;
  if (!tagColumn(frame, length, position, type, kInnerTagType, columnkeys::kVlanIdCTag, list)) return false;

  uint8_t protocol = 0;
  if (type == kIpv4Type) {
    if (length < position + kIpv4HeaderLength) return false;
    const uint8_t* header = frame + position;
    protocol = header[9];
    const uint8_t* address = header + 12;
    addColumn(list, columnkeys::kEthSrcIp, readIpv4AddressText(address));
    addColumn(list, columnkeys::kEthDstIp, readIpv4AddressText(address));
    // Options follow the fixed header: four bytes a unit above five.
    const size_t headerUnits = header[0] & 0x0F;
    position += kIpv4HeaderLength + (headerUnits > 5 ? (headerUnits - 5) * 4 : 0);
  } else if (type == kIpv6Type) {
    if (length < position + kIpv6HeaderLength) return false;
    const uint8_t* header = frame + position;
    // Extension headers are not followed: their type stands as the protocol.
    protocol = header[6];
    const uint8_t* address = header + 8;
    addColumn(list, columnkeys::kEthSrcIp, readIpv6AddressText(address));
    addColumn(list, columnkeys::kEthDstIp, readIpv6AddressText(address));
    position += kIpv6HeaderLength;
  } else {
    addColumn(list, columnkeys::kEthSrcIp, kAbsent);
    addColumn(list, columnkeys::kEthDstIp, kAbsent);
  }

  size_t transportLength = 0;
  if (protocol == kUdpProtocol) {
    addColumn(list, columnkeys::kEthIpProtocol, "UDP");
    transportLength = kUdpHeaderLength;
  } else if (protocol == kTcpProtocol) {
    addColumn(list, columnkeys::kEthIpProtocol, "TCP");
    transportLength = kTcpHeaderLength;
  } else {
    addColumn(list, columnkeys::kEthIpProtocol, kAbsent);
    addColumn(list, columnkeys::kEthSrcPort, kAbsent);
    addColumn(list, columnkeys::kEthDstPort, kAbsent);
    return true;
  }
  if (length < position + transportLength) return false;
  addColumn(list, columnkeys::kEthSrcPort, columntexts::decimalText(read16(frame + position)));
  addColumn(list, columnkeys::kEthDstPort, columntexts::decimalText(read16(frame + position + 2)));
  return true;
}

bool columnizeEthernet(const ColumnContext& /*context*/, const EthernetTraceMessage& message, KeyValueList& list) {
  const std::vector<uint8_t>& frame = message.getFrame();
  addColumn(list, columnkeys::kChannelIndex, columntexts::decimalText(message.getChannel() + 1U));
  addColumn(list, columnkeys::kDirection, message.getMessageId() == MSGID_ETHERNET_TX ? "TX" : "RX");
  const int32_t protocol = message.getProtocol();
  addColumn(list, columnkeys::kProtocol, protocolTypeToString(protocol));
  // A frame too short for its headers still shows the record's own columns, so the answer of the
  // frame columns is not looked at.
  switch (protocol) {
    case ETHPROTO_DLT:
      addColumn(list, columnkeys::kEcuId, message.getEcuId());
      break;
    case ETHPROTO_SPYMODE:
      columnizeEthernetFrame(frame.data(), frame.size(), list);
      addColumn(list, columnkeys::kPayloadOffset, ethernetcolumns::kSpyModeFrameOffset);
      break;
    case ETHPROTO_MII:
      // The record's status is one byte.
      addColumn(list, columnkeys::kStatus,
                columntexts::hexText(static_cast<uint8_t>(message.getMiiStatus()), false, 2, '0', "0x"));
      columnizeEthernetFrame(frame.data(), frame.size(), list);
      addColumn(list, columnkeys::kPayloadOffset, ethernetcolumns::kSpyPlusFrameOffset);
      break;
    default:
      break;
  }
  addColumn(list, columnkeys::kData,
            protocol == ETHPROTO_UTF8 ? printableText(frame.data(), frame.data() + frame.size())
                                      : bytesToHexString(frame));
  return true;
}

bool columnizeMii(const ColumnContext& /*context*/, const MIITraceMessage& message, KeyValueList& list) {
  const std::vector<uint8_t>& frame = message.getFrame();
  addColumn(list, columnkeys::kChannelIndex, columntexts::decimalText(message.getChannel() + 1U));
  addColumn(list, columnkeys::kDirection, message.direction == 0 ? "RX" : "TX");
  columnizeEthernetFrame(frame.data(), frame.size(), list);
  addColumn(list, columnkeys::kPayloadOffset, ethernetcolumns::kMiiFrameOffset);
  addColumn(list, columnkeys::kData, bytesToHexString(frame));
  return true;
}

}  // namespace textcolumns
