#pragma once

// Restricts a conversion to the Ethernet traffic of chosen stations: an Ethernet spy frame or
// MII frame passes when its source or destination IP, its source or destination MAC or its
// inner VLAN tag is listed. The lists combine with "or"; an empty list matches nothing, it does
// not stand for "any". Entries are compared byte by byte with the frame's columns as the message
// converter shows them:
//   MAC   six pairs of lower-case hexadecimal digits joined by ":" (upper case is lowered
//         when added);
//   IPv4  "192.168.0.1";
//   IPv6  eight groups of four lower-case hexadecimal digits joined by ":", zero groups
//         written out;
//   VLAN  the whole tag control word of the 0x8100 tag in decimal, priority bits included
//         (VLAN 100 with priority 3 is 24676).
// A value type. accepts changes nothing, so several threads may ask one filter; the adders and
// clear must not run at the same time as accepts.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

class MessageBase;

class EthernetConversionFilter {
 public:
  void addSourceIp(const std::string& address);
  void addDestinationIp(const std::string& address);
  void addSourceMac(const std::string& address);
  void addDestinationMac(const std::string& address);
  void addVlanId(const std::string& vlanId);

  // Empties every list: the filter lets everything through again.
  void clear();
  // Whether any list holds an entry.
  bool isActive() const;

  // Whether the message may be written. Everything passes an inactive filter, and so does every
  // message that is neither an Ethernet record of the spy protocols (SpyMode, Spy+) nor an MII
  // frame. Such a frame passes when one of its columns is listed; a frame too short for its
  // Ethernet header has none and is refused.
  bool accepts(const MessageBase& message) const;

 private:
  bool acceptsFrame(const uint8_t* frame, size_t length) const;

  std::set<std::string> sourceIps_;
  std::set<std::string> destinationIps_;
  std::set<std::string> sourceMacs_;
  std::set<std::string> destinationMacs_;
  std::set<std::string> vlanIds_;
};
