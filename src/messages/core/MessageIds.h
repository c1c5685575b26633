#pragma once

// Message IDs: the 16-bit kind of a trace record (record offset 2). Ranges: 0x00-0x20 bus and
// measurement records, 0x80-0x95 logger system records, 0xFD-0xFF wrapper, padding and end of
// file, 0x100/0x101 customer records, 0x8003-0x803B logger and online-link records,
// 0xF000/0xF001 logger protocol request and response, 0xFFFD/0xFFFE router records, 0xFFFF
// invalid.

#include <cstdint>
#include <ostream>
#include <string>

enum msgid_t : uint16_t {
  MSGID_MARKER = 0x00,
  MSGID_CAN = 0x01,
  MSGID_MOST = 0x02,
  MSGID_SERIAL = 0x03,
  MSGID_ETHERNET_RX = 0x04,
  MSGID_FLEXRAY = 0x05,
  MSGID_LIN = 0x06,
  MSGID_D4K = 0x07,
  MSGID_ETHERNET_TX = 0x08,
  MSGID_APIX_ASHELL = 0x09,
  MSGID_ECL = 0x0A,
  MSGID_CAN_EXT = 0x0B,
  MSGID_CONTAINER = 0x0C,
  MSGID_TTY = 0x0D,
  MSGID_MII = 0x0E,
  MSGID_MOST150 = 0x10,
  MSGID_MOST50 = 0x11,
  MSGID_ANALOG = 0x12,
  MSGID_GPIO = 0x13,
  MSGID_MOST25 = 0x14,
  MSGID_FLEXRAY_EXT = 0x15,
  MSGID_GPS = 0x16,
  MSGID_CCP_CRO = 0x17,
  MSGID_CCP_DTO = 0x18,
  MSGID_XCP = 0x19,
  MSGID_KWP2000_REQUEST = 0x1A,
  MSGID_KWP2000_RESPONSE = 0x1B,
  MSGID_UDS_REQUEST = 0x1C,
  MSGID_UDS_RESPONSE = 0x1D,
  MSGID_ECU_LOG = 0x1E,
  MSGID_PHY_STATUS = 0x1F,
  MSGID_PHY_STATUS_EXT = 0x20,
  MSGID_SYSTEMMESSAGE = 0x80,
  MSGID_CONFIGURATIONDATA = 0x81,
  MSGID_TIMEJUMP = 0x82,
  MSGID_DATALOGGINGSTOPPED = 0x83,
  MSGID_DATALOGGINGSTARTED = 0x84,
  MSGID_STARTUP = 0x85,
  MSGID_SHUTDOWN = 0x86,
  MSGID_TEMPERATURE = 0x87,
  MSGID_FILETIME = 0x88,
  MSGID_TRIGGERCLEAR = 0x89,
  MSGID_TIMEZONE = 0x8A,
  MSGID_MOST_FUNCTION = 0x90,
  MSGID_BAP_FUNCTION = 0x91,
  MSGID_LOST = 0x92,
  MSGID_TESTTOOLS = 0x93,
  MSGID_METAINFO = 0x94,
  MSGID_LOST_EXT = 0x95,
  MSGID_WRAPPER = 0xFD,
  MSGID_PADDING = 0xFE,
  MSGID_ENDOFFILE = 0xFF,
  MSGID_CUSTOMER = 0x100,
  MSGID_SLEEPMODE = 0x101,
  MSGID_GETVERSION = 0x8003,
  MSGID_VERSION = 0x8004,
  MSGID_GETTIME = 0x8005,
  MSGID_TIME = 0x8006,
  MSGID_PING = 0x8008,
  MSGID_PUSHBUTTON = 0x800F,
  MSGID_CASCADE = 0x8010,
  MSGID_CAN_PROXY = 0x8012,
  MSGID_BYTESTREAM = 0x8013,
  MSGID_CAN_TRANSPORT = 0x8014,
  MSGID_BUSLOAD = 0x8015,
  MSGID_CANSTARTSTOP = 0x8018,
  MSGID_ONLINESTREAMINGCONFIG = 0x801C,
  MSGID_START = 0x8020,
  MSGID_STOP = 0x8021,
  MSGID_CANLOAD = 0x8022,
  MSGID_BUSLOADEXT = 0x8024,
  MSGID_LOGGER_IDENTIFICATION = 0x8025,
  MSGID_SIGNAL = 0x8026,
  MSGID_SSCCONFIG = 0x8030,
  MSGID_KEYBOARD = 0x8031,
  MSGID_MOSTRECMODE = 0x8033,
  MSGID_SBC = 0x8036,
  MSGID_NAS_IDENTIFICATION = 0x8037,
  MSGID_NOTIFICATION = 0x8038,
  MSGID_CLOUD = 0x8039,
  MSGID_MOBILE_SERVICE = 0x803A,
  MSGID_LSS = 0x803B,
  MSGID_QDP_CLIENT_REQUEST = 0xF000,
  MSGID_QDP_CLIENT_RESPONSE = 0xF001,
  MSGID_QLX_ROUTER = 0xFFFD,
  MSGID_ROUTER = 0xFFFE,
  MSGID_INVALID = 0xFFFF,
};

// The MSGID_ name of an ID, or null for an ID without a name.
const char* getMessageIdName(uint16_t id);

// Writes the MSGID_ name of the ID; nothing for an ID without a name.
std::ostream& printMessageId(std::ostream& os, uint16_t id);

// The short bus name that the message converter shows for an ID ("CAN", "BUS LOAD", ...); the
// empty text for an ID without one. The text lives as long as the program.
const std::string& getMessageBusName(uint16_t id);
