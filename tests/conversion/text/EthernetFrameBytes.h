#pragma once

// Ethernet frames built header by header for the tests of the frame columns and the Ethernet
// filter, and the records that carry them. Every field is a distinct value, so a column read
// from the wrong place shows.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include <fmt/format.h>

#include "messages/MessageTestSupport.h"
#include "messages/ethernet/EthernetTraceMessage.h"

namespace ethframes {

using msgtest::Bytes;
using msgtest::append16;

// "00:1a:2b:3c:4d:5e" and "aa:bb:cc:dd:ee:0f" in the columns.
inline const Bytes kDstMac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
inline const Bytes kSrcMac{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x0F};
inline const Bytes kOtherMac{0x02, 0x00, 0x00, 0x00, 0x00, 0x99};
// "192.168.0.1" and "10.0.0.255".
inline const Bytes kSrcIpv4{192, 168, 0, 1};
inline const Bytes kDstIpv4{10, 0, 0, 255};
// "2001:0db8:0000:0000:0000:0000:0000:0001" and "fe80:0000:0000:0000:0211:22ff:fe33:4455".
inline const Bytes kSrcIpv6{0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
inline const Bytes kDstIpv6{0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x11, 0x22, 0xFF, 0xFE, 0x33, 0x44, 0x55};

constexpr uint16_t kTypeIpv4 = 0x0800;
constexpr uint16_t kTypeIpv6 = 0x86DD;
constexpr uint16_t kTypeArp = 0x0806;
constexpr uint16_t kTypeInnerTag = 0x8100;
constexpr uint16_t kTypeOuterTag = 0x9100;
constexpr uint16_t kTypeProviderBridging = 0x88A8;
constexpr uint8_t kProtocolTcp = 6;
constexpr uint8_t kProtocolUdp = 17;

inline Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline Bytes macHeader(uint16_t type, const Bytes& dst = kDstMac, const Bytes& src = kSrcMac) {
  Bytes out = join({dst, src});
  append16(out, type);
  return out;
}

// A VLAN tag: its control word, then the type of what follows.
inline Bytes tag(uint16_t control, uint16_t nextType) {
  Bytes out;
  append16(out, control);
  append16(out, nextType);
  return out;
}

// An IPv4 header with optionWords four-byte option words (NOPs) after the fixed 20 bytes.
inline Bytes ipv4(uint8_t protocol, const Bytes& src = kSrcIpv4, const Bytes& dst = kDstIpv4, size_t optionWords = 0) {
  // Version and length, service, total length, identification, flags, time to live, protocol,
  // checksum.
  const Bytes fixed{static_cast<uint8_t>(0x40 | (5 + optionWords)), 0, 0, 0x40, 0x12, 0x34, 0x40, 0x00, 64, protocol,
                    0xBE, 0xEF};
  return join({fixed, src, dst, Bytes(4 * optionWords, 0x01)});
}

inline Bytes ipv6(uint8_t nextHeader, const Bytes& src = kSrcIpv6, const Bytes& dst = kDstIpv6) {
  Bytes out{0x60, 0, 0, 0, 0, 8, nextHeader, 64};
  return join({out, src, dst});
}

// The first bytes of a UDP (8) or TCP (20) header: the two ports, then filler.
inline Bytes transport(uint16_t srcPort, uint16_t dstPort, size_t headerLength) {
  Bytes out;
  append16(out, srcPort);
  append16(out, dstPort);
  out.resize(headerLength, 0x5A);
  return out;
}
inline Bytes udp(uint16_t srcPort, uint16_t dstPort) { return transport(srcPort, dstPort, 8); }
inline Bytes tcp(uint16_t srcPort, uint16_t dstPort) { return transport(srcPort, dstPort, 20); }

inline Bytes prefix(const Bytes& bytes, size_t length) { return Bytes(bytes.begin(), bytes.begin() + length); }

// Payloads of the records (after the 14-byte record header).
// An Ethernet record whose frame follows the protocol byte (every protocol but DLT and Spy+).
inline Bytes ethernetPayload(uint8_t channel, uint8_t protocol, const Bytes& frame) {
  return join({Bytes{channel, protocol}, frame});
}
inline Bytes dltPayload(const std::string& ecuId, const Bytes& data) {
  return join({Bytes{0, ETHPROTO_DLT}, Bytes(ecuId.begin(), ecuId.end()), data});
}
inline Bytes spyPlusPayload(uint8_t status, const Bytes& frame) {
  Bytes out{0, ETHPROTO_MII, 0, 0, 0, status};
  append16(out, static_cast<uint16_t>(frame.size()));
  return join({out, frame});
}
// An MII spy frame; direction 0 received, other values sent.
inline Bytes miiPayload(uint8_t channel, uint8_t direction, const Bytes& frame) {
  Bytes out;
  append16(out, 0x1234);  // nTS
  out.insert(out.end(), {channel, 0, direction, 0x7F, 0, 0, 0, 0x3C});
  append16(out, static_cast<uint16_t>(frame.size()));
  return join({out, frame});
}

// Two lower-case hexadecimal digits a byte, one blank between: the byte lists of long frames.
inline std::string hexList(const Bytes& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out += ' ';
    out += fmt::format("{:02x}", bytes[i]);
  }
  return out;
}

}  // namespace ethframes
