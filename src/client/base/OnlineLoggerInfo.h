#pragma once

#include <cstdint>

// The plain form of a logger's connection record that the exported functions exchange with the
// host. Texts are zero-terminated; who owns them is said where a structure is handed over.
struct OnlineLoggerInfo {
  const char* ipAddress;
  const char* name;
  const char* mainboardNumber;
  const char* serialNumber;
  uint8_t connectionState;
  const char* connectedWith;
  uint8_t status;
  uint8_t isWlan;
  const char* eth0Address;
  const char* eth1Address;
  uint8_t qlxMemberId;
  int32_t qlxNetworkId;
  const char* qlxName;
  uint8_t deviceType;
  const char* firmwareVersion;
  uint16_t tcpPort;
  uint16_t udpPort;
  uint16_t ftpPort;
  uint8_t pingMissed;
  const char* sfpAddress;
  uint16_t sfpPort;
};
