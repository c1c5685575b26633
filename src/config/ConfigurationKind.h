#pragma once

#include <cstdint>
#include <ostream>

// Kind of a logger configuration file. The codes are fixed values that readers store and logs
// print; they are not in the order of the names. Codes 0 (unknown) and 67 (the logger's
// internal service file) have no identifier.
enum class ConfigurationKind : uint8_t {
  ANALOG = 1,
  CAMERA = 2,
  CCPXCP = 3,
  CCPXCPMEASUREMENT = 4,
  CCPXCPSEQUENCE = 5,
  CHANNEL_MAPPING = 6,
  CLASS = 7,
  COMPLEXFILTER = 8,
  DBC = 9,
  DIAGSEQUENCE = 10,
  DIAG_CFG = 11,
  DIGITAL_IN = 12,
  DIGITAL_OUT = 13,
  ECL = 14,
  ETHERNET = 15,
  ETHERNET_LITO_PHY = 16,
  ETHERNET_SOCKET = 17,
  EXT_MEM_DEV = 18,
  FLEXRAY = 19,
  FPGAA = 20,
  FPGAB = 21,
  FPGAC = 22,
  FPGAE = 23,
  FPGAM1 = 24,
  FPGAM12CANFD_MISC = 25,
  FPGAM2 = 26,
  FPGAM20LIN = 27,
  FPGAM3 = 28,
  FPGAM4 = 29,
  FPGAM4CANFD_MISC = 30,
  FPGAMCFD = 31,
  FPGAMFR = 32,
  FPGAMM150 = 33,
  FPGAMQVFERNEL = 34,
  FPGAMQVPALMO = 35,
  FPGAMRCPALMO = 36,
  FPGAR_A_ETH100 = 37,
  FPGAR_A_ETH100_PLUS = 38,
  FPGAR_A_ETH1000_PLUS = 39,
  FPGAR_GATHERMATE = 40,
  FPGARE_A_ETH100 = 41,
  FPGARE_A_ETH100_PLUS = 42,
  FPGARE_A_ETH1000_PLUS = 43,
  FPGARN_A_ETH100_PLUS = 44,
  GENERAL = 45,
  GPS = 46,
  HS_CAN = 47,
  LIN = 48,
  LS_CAN = 49,
  MOST150 = 50,
  MOST25 = 51,
  MT_CAN = 52,
  NAS = 53,
  NOTIFICATION = 54,
  OEM0 = 55,
  OEM1 = 56,
  ONLINE_STREAMING = 57,
  ETHERNET_100BASE_T1 = 58,  // "ETHERNET_100BASE-T1" in the logger's own lists
  ETHERNET_1000BASE_T1 = 59,
  ETHERNET_RJ45 = 60,
  ETHERNET_SPY = 61,
  PBSIGNALS = 62,
  POWERBACKUP = 63,
  REMOTE = 64,
  SERIAL = 65,
  TAF = 66,
  TRIGGER = 68,
  QRZ = 69,
  QLX = 70,
  TTY = 71,
  WAKEUPLINE = 72,
  WEBAPP = 73,
  WLAN = 74,
};

// One past the highest code with a name.
inline constexpr unsigned kConfigurationKindCount = 75;

// "CCP/XCP Sequence", "Unknown", ...; null for a code of 75 or more.
const char* configurationKindName(unsigned code);

// Writes the display name, or "<unknown: 0x4b>" for a code without one. The stream's number
// format and fill stay as they were.
std::ostream& printConfigurationKind(std::ostream& os, unsigned code);
inline std::ostream& printConfigurationKind(std::ostream& os, ConfigurationKind kind) {
  return printConfigurationKind(os, static_cast<unsigned>(kind));
}
