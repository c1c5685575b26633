/*
 * Splits a public channel-type code into bus type and sub-kind, and prints codes by name. The two
 * lookups are used as a pair, since several MOST codes share a bus type and are told apart only by
 * sub-kind. Channel::getChType is the opposite direction, so a new code needs an entry in each of
 * these switches and there.
 */
#include "device/base/ChannelTypeCodes.h"

#include "messages/core/BusTypeNames.h"

// Putting this result and that of chTypeToSubKind into a Channel makes getChType return the same
// code, for each code that has a bus type here.
int32_t chTypeToChannelType(int32_t code) {
  switch (code) {
    case CH_CAN: return BUSID_CAN;
    case CH_LIN: return BUSID_LIN;
    case CH_SERIAL: return BUSID_SERIAL;
    case CH_ETHERNET: return BUSID_ETHERNET;
    case CH_FLEXRAY: return BUSID_FLEXRAY;
    case CH_MOST25_CTRL:
    case CH_MOST25_MDP:
    case CH_MOST25_SYNC: return BUSID_MOST25;
    case CH_MOST150_CTRL:
    case CH_MOST150_MDP:
    case CH_MOST150_MEP:
    case CH_MOST150_STREAM: return BUSID_MOST150;
    case CH_ANALOG_IN: return BUSID_ANALOG;
    case CH_DIGITAL_IN: return BUSID_GPIO;
    case CH_CAMERA: return BUSID_CAMERA;
    case CH_CCPXCP: return BUSID_CCP_XCP;
    case CH_GPS: return BUSID_GPS;
    case CH_ECL: return BUSID_ECL;
    case CH_COMPLEXFILTER: return BUSID_COMPLEXFILTER;
    case CH_TTY: return BUSID_TTY;
    case CH_MII: return BUSID_MII;
    default: return BUSID_UNKNOWN;
  }
}

int32_t chTypeToSubKind(int32_t code) {
  switch (code) {
    case CH_MOST25_CTRL:
    case CH_MOST150_CTRL: return MOSTKIND_CTRL;
    case CH_MOST25_MDP:
    case CH_MOST150_MDP: return MOSTKIND_MDP;
    case CH_MOST25_SYNC:
    // The stream code shares the sub-kind of CH_MOST25_SYNC; the bus type keeps codes 9 and 13
    // apart.
    case CH_MOST150_STREAM: return MOSTKIND_SYNC;
    case CH_MOST150_MEP: return MOSTKIND_MEP;
    case CH_ANALOG_IN:
    // Set for inputs although getChType does not look at the sub-kind of these two buses.
    case CH_DIGITAL_IN: return MOSTKIND_IN;
    default: return MOSTKIND_UNDEF;
  }
}

std::ostream& operator<<(std::ostream& os, chtype_t code) {
  // There is no default case, so a compiler can warn when an enumerator is added without a name.
  // Values outside the enumeration fall through to the '?'.
  switch (code) {
    case CH_UNDEFINED: return os << "CH_UNDEFINED";
    case OBSOLETE_CH_CANLS: return os << "OBSOLETE_CH_CANLS";
    case CH_CAN: return os << "CH_CAN";
    case CH_LIN: return os << "CH_LIN";
    case CH_SERIAL: return os << "CH_SERIAL";
    case CH_ETHERNET: return os << "CH_ETHERNET";
    case CH_FLEXRAY: return os << "CH_FLEXRAY";
    case CH_MOST25_CTRL: return os << "CH_MOST25_CTRL";
    case CH_MOST25_MDP: return os << "CH_MOST25_MDP";
    case CH_MOST25_SYNC: return os << "CH_MOST25_SYNC";
    case CH_MOST150_CTRL: return os << "CH_MOST150_CTRL";
    case CH_MOST150_MDP: return os << "CH_MOST150_MDP";
    case CH_MOST150_MEP: return os << "CH_MOST150_MEP";
    case CH_MOST150_STREAM: return os << "CH_MOST150_STREAM";
    case CH_ANALOG_IN: return os << "CH_ANALOG_IN";
    case CH_DIGITAL_IN: return os << "CH_DIGITAL_IN";
    case CH_CAMERA: return os << "CH_CAMERA";
    case CH_CCPXCP: return os << "CH_CCPXCP";
    case CH_DIAG: return os << "CH_DIAG";
    case CH_GPS: return os << "CH_GPS";
    case CH_ECL: return os << "CH_ECL";
    case CH_COMPLEXFILTER: return os << "CH_COMPLEXFILTER";
    case CH_TTY: return os << "CH_TTY";
    case CH_MII: return os << "CH_MII";
  }
  return os << '?';
}
