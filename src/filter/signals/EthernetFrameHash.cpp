/*
 * Tests analysed frames against a header filter and, separately, condenses a frame's headers into
 * a 32-bit key. set fills the filter from a position, and matches then compares it field by field.
 * hashFrame reads no filter: it hashes each value with FNV-1a and folds the results in a fixed
 * order.
 */
#include "filter/signals/EthernetFrameHash.h"

#include <cstring>

#include "common/Fnv1a.h"

namespace EthernetFrameHashing {

constexpr uint64_t kMacBits = 0xFFFFFFFFFFFFull;
// Numbers go in least significant byte first, whatever the host's byte order, so that a key
// means the same frame on every machine.
template <typename Unsigned>
uint64_t fnv1aOfNumber(Unsigned value) {
  return fnv1a64OfNumber(value);
}

// An address stored in network order gives its octets in the order the header carries them.
uint64_t fnv1aOfAddress(uint32_t networkOrder) {
  uint8_t bytes[4];
  std::memcpy(bytes, &networkOrder, 4);
  return fnv1a64(bytes, 4);
}

// The shifted copies of s make the result depend on order, so swapping source and destination
// generally changes the key. From s = 0, h = 1 gives 0x9e3779ba.
void fold(uint64_t& s, uint64_t h) { s ^= h + 0x9e3779b9u + (s << 6) + (s >> 2); }

}  // namespace EthernetFrameHashing

void EthernetFrameHash::set(const ethernetPosition_t& position, uint8_t channelNumber) {
  channel = channelNumber;
  // A value with bits only above the low 48 becomes 0 here and so accepts any address.
  sMAC = position.sourceMac & EthernetFrameHashing::kMacBits;
  dMAC = position.destinationMac & EthernetFrameHashing::kMacBits;
  sIP = position.sourceIp;
  dIP = position.destinationIp;
  sP = position.sourcePort;
  dP = position.destinationPort;
  ipProto = position.ipProtocol;
  vlan = position.vlan;
  vId = position.vlanId;
}

bool EthernetFrameHash::matches(const EthernetFrameInfo& frame, uint8_t frameChannel) const {
  // An untagged frame has vId 0, so a nonzero vId refuses it even when vlan is false.
  return channel == frameChannel && (sMAC == 0 || frame.sMAC.getValue() == sMAC) &&
         (dMAC == 0 || frame.dMAC.getValue() == dMAC) && (sIP == 0 || frame.sIP == sIP) &&
         (dIP == 0 || frame.dIP == dIP) && (sP == 0 || frame.sP == sP) && (dP == 0 || frame.dP == dP) &&
         (ipProto == 0 || uint16_t{frame.ipProto} == ipProto) && (!vlan || frame.vlan) && (vId == 0 || frame.vId == vId);
}

uint32_t EthernetFrameHash::hashFrame(const EthernetFrameInfo& frame, uint8_t frameChannel) {
  using namespace EthernetFrameHashing;
  uint64_t s = 0;
  fold(s, fnv1aOfNumber(frameChannel));
  fold(s, fnv1aOfNumber(frame.sMAC.getValue()));
  fold(s, fnv1aOfNumber(frame.dMAC.getValue()));
  fold(s, fnv1aOfAddress(frame.sIP));
  fold(s, fnv1aOfAddress(frame.dIP));
  fold(s, fnv1aOfNumber(frame.sP));
  fold(s, fnv1aOfNumber(frame.dP));
  fold(s, fnv1aOfNumber(frame.ipProto));
  fold(s, fnv1aOfNumber(uint8_t{frame.vlan ? uint8_t{1} : uint8_t{0}}));
  fold(s, fnv1aOfNumber(frame.vId));
  // Dropping the upper half means different headers can share a key.
  return static_cast<uint32_t>(s);
}
