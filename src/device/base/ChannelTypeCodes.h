#pragma once

// The public channel-type codes that callers see for a channel. Each stands for a bus type and
// a sub-kind; the bus types are the trace records' bus identifiers (messages/BusTypeNames.h).

#include <cstdint>
#include <ostream>

enum chtype_t : int32_t {
  CH_UNDEFINED = 0,
  OBSOLETE_CH_CANLS = 1,
  CH_CAN = 2,
  CH_LIN = 3,
  CH_SERIAL = 4,
  CH_ETHERNET = 5,
  CH_FLEXRAY = 6,
  CH_MOST25_CTRL = 7,
  CH_MOST25_MDP = 8,
  CH_MOST25_SYNC = 9,
  CH_MOST150_CTRL = 10,
  CH_MOST150_MDP = 11,
  CH_MOST150_MEP = 12,
  CH_MOST150_STREAM = 13,
  CH_ANALOG_IN = 14,
  CH_DIGITAL_IN = 15,
  CH_CAMERA = 16,
  CH_CCPXCP = 17,
  CH_DIAG = 18,
  CH_GPS = 19,
  CH_ECL = 20,
  CH_COMPLEXFILTER = 21,
  CH_TTY = 22,
  CH_MII = 23,
};

// The bus type a code stands for; 0 for CH_UNDEFINED, OBSOLETE_CH_CANLS, CH_DIAG and any value
// outside the table.
int32_t chTypeToChannelType(int32_t code);

// The sub-kind of the MOST, analog and digital codes (7 to 15); 0 for every other code.
int32_t chTypeToSubKind(int32_t code);

// The constant's name ("CH_CAN"); "?" for a value outside the table.
std::ostream& operator<<(std::ostream& os, chtype_t code);
