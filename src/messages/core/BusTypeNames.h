#pragma once

// Bus-type codes (the first argument of makeChannelKey and the bus byte of PHY status records)
// and MOST frame kinds, with their printed names. Bus-type codes are not the CH_ channel-type
// codes of the channel model.

#include <cstdint>
#include <ostream>

enum busid_t : int32_t {
  BUSID_UNKNOWN = 0,
  BUSID_CAN = 1,
  BUSID_SERIAL = 2,
  BUSID_MOST25 = 3,
  BUSID_FLEXRAY = 4,
  BUSID_LIN = 5,
  BUSID_ETHERNET = 6,
  BUSID_CAMERA = 7,
  BUSID_MOST150 = 8,
  BUSID_MOST50 = 9,
  BUSID_ANALOG = 10,
  BUSID_CCP_XCP = 11,
  BUSID_GPIO = 12,
  BUSID_GPS = 13,
  BUSID_ECL = 14,
  BUSID_COMPLEXFILTER = 15,
  BUSID_TTY = 16,
  BUSID_QRZ = 17,
  BUSID_LOGGERINTERN = 18,
  BUSID_MII = 19,
  BUSID_WAKEUPLINE = 20,
};

// Sub-type of a channel as the configuration readers classify it: which MOST frame kind, which
// CAN transceiver, which direction of an analog or digital port. Shares its codes with the MOST
// frame kinds below.
enum bussubtype_t : int32_t {
  BUSSUBTYPE_NONE = 0,
  BUSSUBTYPE_MOST_CONTROL = 1,
  BUSSUBTYPE_MOST_SYNC = 2,  // synchronous (MOST25) or streaming (MOST150)
  BUSSUBTYPE_MOST_PACKET = 3,
  BUSSUBTYPE_MOST_ETHERNET = 4,
  BUSSUBTYPE_HIGH_SPEED = 6,
  BUSSUBTYPE_LOW_SPEED = 7,
  BUSSUBTYPE_INPUT = 8,
  BUSSUBTYPE_OUTPUT = 9,
};

enum mostframekind_t : uint8_t {
  MOSTKIND_UNDEF = 0,
  MOSTKIND_CTRL = 1,
  MOSTKIND_SYNC = 2,
  MOSTKIND_MDP = 3,
  MOSTKIND_MEP = 4,
  MOSTKIND_STATUS = 5,
  MOSTKIND_HS = 6,
  MOSTKIND_LS = 7,
  MOSTKIND_IN = 8,
  MOSTKIND_OUT = 9,
};

// "CAN", "Ethernet", ...; a code outside 0-20 (negative codes included) gives "Unknown bus".
const char* getBusTypeName(int32_t code);
std::ostream& printBusTypeName(std::ostream& os, int32_t code);

// "CTRL", "MDP", ...; a kind of 10 or more gives "UNDEF".
const char* getMostFrameKindName(uint32_t kind);
std::ostream& printMostFrameKind(std::ostream& os, uint32_t kind);
