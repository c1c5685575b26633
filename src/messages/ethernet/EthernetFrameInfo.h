#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "messages/ethernet/MacAddress.h"

// What signal decoding needs to know of one Ethernet frame: the addresses, the 802.1Q tag, the
// IPv4 addresses and protocol, the transport ports and the first two words of the transport
// payload.
struct EthernetFrameInfo {
  MacAddress sMAC;  // frame bytes 6-11
  MacAddress dMAC;  // frame bytes 0-5
  // The IPv4 addresses as they lie in the frame (network byte order in memory, as an
  // in_addr's s_addr): the first byte in memory is the first number of the dotted form.
  uint32_t sIP = 0;
  uint32_t dIP = 0;
  uint16_t sP = 0;  // first big-endian word of the transport header
  uint16_t dP = 0;  // second one
  uint8_t ipProto = 0;
  bool vlan = false;  // an 802.1Q tag (0x8100) precedes the EtherType
  uint16_t vId = 0;   // its 12-bit identifier; 0 without tag
  uint64_t offset = 0;  // where the transport payload starts, from the frame's first byte
  uint32_t p0 = 0;      // the 4 payload bytes at offset, big-endian; 0 when the frame ends before them
  uint32_t p1 = 0;      // the 4 at offset + 4, likewise

  // Fills info from the size bytes of frame and returns true for an IPv4 frame (one tag
  // allowed) carrying protocol 0, TCP (6) or UDP (17) whose headers lie within the frame.
  // False for anything else; the members filled before the point of refusal keep their
  // values (the ports are read for any IPv4 protocol). Reads nothing beyond size.
  static bool parse(const uint8_t* frame, size_t size, EthernetFrameInfo& info);
};

// "sMAC=..,dMAC=..,sIP=a.b.c.d,dIP=..,sP=..,dP=..,ipProto=..,vlan=true|false,vId=..,offset=..,
// p0=..,p1=.." with the ports, protocol, VLAN identifier and offset in the stream's base and
// p0 and p1 in hexadecimal. The stream's format is as before afterwards.
std::ostream& operator<<(std::ostream& os, const EthernetFrameInfo& info);
