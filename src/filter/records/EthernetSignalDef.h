#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "filter/records/SignalDef.h"

// Where in a captured Ethernet frame a signal lies. Addresses and ports of 0 accept any value.
struct ethernetPosition_t {
  uint8_t ethSignalType = 0;  // 0 DEFAULT (transport payload), 1 IPDU, 2 SPDU, 3 SOME/IP
  uint16_t startBit = 0;      // from the transport payload (kind 0) or the PDU's data
  uint64_t sourceMac = 0;     // 48 bits, first octet most significant
  uint64_t destinationMac = 0;
  uint32_t sourceIp = 0;  // network order in memory, as the frame carries it
  uint32_t destinationIp = 0;
  uint16_t sourcePort = 0;
  uint16_t destinationPort = 0;
  uint16_t ipProtocol = 0;  // 6 TCP, 17 UDP, 0 any
  bool vlan = false;
  uint16_t vlanId = 0;
  uint32_t pduId = 0;
  uint32_t messageId = 0;
  uint32_t serviceId = 0;
  uint32_t methodEventId = 0;
  uint16_t startByte = 0;  // set by computePositions
  uint8_t numBytes = 0;    // set by computePositions, 1 to 8
};

// "DEFAULT", "IPDU", "SPDU" or "SOME/IP"; empty for any other kind.
const char* ethernetSignalTypeName(uint8_t kind);

// A signal carried in captured Ethernet frames; the first position is the main one.
struct ethernetSignalDef_t : signalDef_t {
  std::vector<ethernetPosition_t> positions;

  // Fills startByte and numBytes of every position. False, at the first position that fails,
  // when bits is outside 1..64 or a position spans more than 8 bytes. True for no positions.
  bool computePositions();
};
