#pragma once

#include <cstdint>

#include "filter/records/EthernetSignalDef.h"
#include "messages/ethernet/EthernetFrameInfo.h"

// The header values a captured frame must carry before an Ethernet signal is looked for in
// it: the logger channel, MAC and IPv4 addresses, ports, IP protocol and VLAN tag. A field of
// 0 (false) accepts any value of the frame; the channel is always compared, 0 being channel 0.
//
// hashFrame condenses the same values of an analysed frame into 32 bits, the key under which
// the signal classes cache which filters accept a frame. It covers every value whatever a
// filter leaves open, so it depends on the frame and its channel only.
class EthernetFrameHash {
 public:
  EthernetFrameHash() = default;

  // Replaces every field from the position's filter values and the signal's channel. MAC
  // addresses keep their low 48 bits.
  void set(const ethernetPosition_t& position, uint8_t channel);

  // Whether an analysed frame seen on channel passes the filter.
  bool matches(const EthernetFrameInfo& frame, uint8_t channel) const;

  // FNV-1a of each value in turn (channel, source MAC, destination MAC, source IP,
  // destination IP, source port, destination port, IP protocol, VLAN flag, VLAN identifier),
  // folded into one 64-bit accumulator; the low 32 bits of it. Numbers are hashed least
  // significant byte first, a MAC address as 8 bytes, the IP addresses in header order.
  static uint32_t hashFrame(const EthernetFrameInfo& frame, uint8_t channel);

  uint8_t channel = 0;
  uint64_t sMAC = 0;  // 48 bits, first octet most significant; 0 any
  uint64_t dMAC = 0;
  uint32_t sIP = 0;  // network order in memory, as the IP header carries it; 0 any
  uint32_t dIP = 0;
  uint16_t sP = 0;  // 0 any
  uint16_t dP = 0;
  uint16_t ipProto = 0;  // wider than the header's byte: a value above 255 accepts no frame
  bool vlan = false;     // true: the frame must carry a VLAN tag
  uint16_t vId = 0;      // identifier the tag must carry; 0 any (an untagged frame has 0)
};
