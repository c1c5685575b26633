#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "client/base/OnlineLoggerInfo.h"

// How to reach one logger and what discovery last saw of it. A plain value: copied freely,
// owns nothing but its texts.
class LoggerConnectionInfo {
 public:
  LoggerConnectionInfo() = default;
  // Texts from null pointers become empty; pingMissed always starts false.
  explicit LoggerConnectionInfo(const OnlineLoggerInfo& info);

  // The plain form; its text pointers point into this record and stay valid only while the
  // record lives unchanged.
  OnlineLoggerInfo toOnlineLoggerInfo() const;

  // One line without line end: "10.0.0.5(TCP+20010)(UDP+11001)(FTP+21), SFP-IP=:5000, mbnr: 42)".
  std::ostream& print(std::ostream& os) const;
  std::string toString() const;

  // SFP transfers: device type 7 with firmware above 4.1 (first two components compared).
  bool supportsSfp() const;

  std::string ipAddress;
  std::string name;
  std::string mainboardNumber;
  std::string serialNumber;
  uint8_t connectionState = 0;  // 0 free, 1 connected with connectedWith, 2 configured from media
  std::string connectedWith;
  uint8_t status = 0;
  bool isWlan = false;
  std::string eth0Address = "0.0.0.0";
  std::string eth1Address = "0.0.0.0";
  uint8_t qlxMemberId = 255;
  int32_t qlxNetworkId = -1;  // above 0: member of the cluster of that master
  std::string qlxName;
  uint8_t deviceType = 255;  // 255 unknown
  std::string firmwareVersion;
  uint16_t tcpPort = 20010;
  uint16_t udpPort = 11001;
  uint16_t ftpPort = 21;
  bool pingMissed = false;
  std::string sfpAddress;
  uint16_t sfpPort = 5000;
};

std::ostream& operator<<(std::ostream& os, const LoggerConnectionInfo& info);
// Each record on a line of its own (a line end before each).
std::ostream& operator<<(std::ostream& os, const std::vector<LoggerConnectionInfo>& infos);
