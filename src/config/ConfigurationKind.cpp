/*
 * Turns a configuration kind's numeric code into its display name and writes that name to a
 * stream. Both functions work from one constant table indexed by the code, so its entries have to
 * stay in the order of the enum values. The lookup answers null for a code past the table, and the
 * printer turns that null into a hexadecimal text.
 */
#include "config/ConfigurationKind.h"

#include <cstdio>

namespace {

// Indexed by code.
const char* const kConfigurationKindNames[kConfigurationKindCount] = {
    "Unknown",
    "Analog",
    "Camera",
    "CCP/XCP Configuration",
    "CCP/XCP Measurement",
    "CCP/XCP Sequence",
    "ChannelMapping",
    "CLASS",
    "Complex Filter",
    "DBC",
    "DIAG Sequence",
    "DIAG Configuration",
    "Digital In",
    "Digital Out",
    "ECL",
    "Ethernet",
    "Ethernet phy on qV Lito",
    "Ethernet socket",
    "External memory device",
    "FlexRay",
    "FPGA-A",
    "FPGA-B",
    "FPGA-C",
    "FPGA-E",
    "FPGA-M1",
    "FPGA-M 12 CAN-FD misc",
    "FPGA-M2",
    "FPGA-M 20 LIN",
    "FPGA-M3",
    "FPGA-M4",
    "FPGA-M 4 CAN-FD misc",
    "FPGA-M CAN-FD",
    "FPGA-M-FR",
    "FPGA-M-M150",
    "FPGA-M qV Fernel",
    "FPGA-M qV Palmo",
    "FPGA-M-RC-Palmo",
    "FPGA-R A Eth 100",
    "FPGA-R A-Eth 100+",
    "FPGA-R A-Eth 1000+",
    "FPGA-R Gathermate",
    "FPGA-RE A Eth 100",
    "FPGA-RE A-Eth 100+",
    "FPGA-RE A-Eth 1000+",
    "FPGA-RN A-Eth 100+",
    "General",
    "GPS",
    "HS CAN",
    "LIN",
    "LS CAN",
    "MOST 150",
    "MOST 25",
    "Multitransceiver CAN",
    "NAS",
    "Notification",
    "OEM0",
    "OEM1",
    "Online Streaming",
    "Eth 100BASE-T1",
    "Eth 1000BASE-T1",
    "Eth RJ45",
    "Eth Spy",
    "PBSignals",
    "PowerBackup",
    "Remote",
    "Serial",
    "TAF",
    "Service (QD internal)",
    "Trigger",
    "QRZ",
    "QLX",
    "TTY",
    "Wake Up Line",
    "Web Application",
    "WLAN",
};

}  // namespace

// The bound is checked before the table is indexed; the code is unsigned, so one comparison covers
// it. Code 74 gives "WLAN", code 75 gives null.
const char* configurationKindName(unsigned code) {
  return code < kConfigurationKindCount ? kConfigurationKindNames[code] : nullptr;
}

std::ostream& printConfigurationKind(std::ostream& os, unsigned code) {
  if (const char* name = configurationKindName(code)) return os << name;
  // Formatted apart from the stream, so its flags and fill are never touched.
  char text[32];
  // The longest text for a 32-bit code, "<unknown: 0xffffffff>", has 21 characters and fits the
  // buffer with its terminator.
  std::snprintf(text, sizeof text, "<unknown: 0x%x>", code);
  return os << text;
}
