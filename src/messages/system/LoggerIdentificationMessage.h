#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/core/MessageBase.h"

// A logger describes itself (message ID 0x8025): model, mainboard number, state, connection,
// firmware version, addresses, name, current user, serial number and, by kind, its cluster
// data, its neighbours or its connected devices. Discovery reads one from each UDP reply.
//
// Record payload (after the 14-byte header; a text is a length byte and its bytes):
//   14  1  kind (0 STANDARD, 1 QLX, 2 WLAN_QLX, 3 GATHER)
//   15  1  device type
//   16  4  mainboard number
//   20  1  logger state (loggerState_t)
//   21  1  interface type (0 Unknown, 1 Eth, 2 Local, 3 WLAN)
//   22  1  flags: bit 0 occupied, bit 1 tempConf
//   23     texts FWVersion, IPAddress, loggerName, currentUser
//          kind 1: qlxVersion (1 byte), texts eth0IP, eth1IP, qlxName
//          text S/N                                       (may be missing when read)
//          kind 2: text qlxName, neighbour count (1 byte; may be missing), neighbour entries
//          kind 3: device count (1 byte; may be missing), device texts
//          text logicIp
//          kind 2: per neighbour SFP port (2 bytes), extra word (2 bytes) (may be missing)
// A neighbour entry: texts name, serial number, mainboard number; device type (1 byte); TCP,
// FTP and UDP ports (2 bytes each); logger state (1 byte).
// Texts and lists hold at most 255 bytes or entries; longer ones are refused when written.
class LoggerIdentificationMessage : public MessageBase {
 public:
  enum Kind : int32_t { STANDARD = 0, QLX = 1, WLAN_QLX = 2, GATHER = 3 };

  struct Neighbor {
    std::string name;
    std::string serialNumber;
    std::string mainboardNumber;
    int32_t deviceType = 0;
    uint16_t tcpPort = 0;
    uint16_t ftpPort = 0;
    uint16_t udpPort = 0;
    uint8_t loggerState = 0;
    uint16_t sfpPort = 0;
    uint16_t extraWord = 0;
    bool operator==(const Neighbor&) const = default;
  };

  // Kind STANDARD.
  LoggerIdentificationMessage(uint64_t timeStamp, int32_t deviceType, uint32_t mainboardNumber, uint8_t loggerState,
                              int32_t interfaceType, bool occupied, bool tempConf, const std::string& fwVersion,
                              const std::string& ipAddress, const std::string& loggerName,
                              const std::string& currentUser, const std::string& serialNumber);
  // Kind QLX.
  LoggerIdentificationMessage(uint64_t timeStamp, int32_t deviceType, uint32_t mainboardNumber, uint8_t loggerState,
                              int32_t interfaceType, bool occupied, bool tempConf, const std::string& fwVersion,
                              const std::string& ipAddress, const std::string& loggerName,
                              const std::string& currentUser, const std::string& serialNumber, uint8_t qlxVersion,
                              const std::string& eth0Ip, const std::string& eth1Ip, const std::string& qlxName);
  // Kind WLAN_QLX.
  LoggerIdentificationMessage(uint64_t timeStamp, int32_t deviceType, uint32_t mainboardNumber, uint8_t loggerState,
                              int32_t interfaceType, bool occupied, bool tempConf, const std::string& fwVersion,
                              const std::string& ipAddress, const std::string& loggerName,
                              const std::string& currentUser, const std::string& serialNumber,
                              const std::string& qlxName, const std::vector<Neighbor>& neighbors);
  // Kind GATHER.
  LoggerIdentificationMessage(uint64_t timeStamp, int32_t deviceType, uint32_t mainboardNumber, uint8_t loggerState,
                              int32_t interfaceType, bool occupied, bool tempConf, const std::string& fwVersion,
                              const std::string& ipAddress, const std::string& loggerName,
                              const std::string& currentUser, const std::string& serialNumber,
                              const std::vector<std::string>& connectedDevices);
  LoggerIdentificationMessage(const LoggerIdentificationMessage& other);
  ~LoggerIdentificationMessage() override;

  std::unique_ptr<MessageBase> clone() const override;
  // Writes nothing and returns 0 when the capacity is short or a text or list does not fit its
  // length or count byte.
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  // Every field, lists included, in order.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;

  int32_t getKind() const { return kind_; }
  int32_t getDeviceType() const { return deviceType_; }
  uint32_t getMainboardNumber() const { return mainboardNumber_; }
  uint8_t getLoggerState() const { return loggerState_; }
  int32_t getInterfaceType() const { return interfaceType_; }
  bool isOccupied() const { return occupied_; }
  bool isTempConf() const { return tempConf_; }
  const std::string& getFWVersion() const { return fwVersion_; }
  const std::string& getIPAddress() const { return ipAddress_; }
  const std::string& getLoggerName() const { return loggerName_; }
  const std::string& getCurrentUser() const { return currentUser_; }
  const std::string& getSerialNumber() const { return serialNumber_; }
  uint8_t getQlxVersion() const { return qlxVersion_; }
  const std::string& getEth0IP() const { return eth0Ip_; }
  const std::string& getEth1IP() const { return eth1Ip_; }
  const std::string& getQlxName() const { return qlxName_; }
  const std::vector<Neighbor>& getNeighbors() const { return neighbors_; }
  const std::vector<std::string>& getConnectedDevices() const { return connectedDevices_; }
  const std::string& getLogicIp() const { return logicIp_; }
  void setLogicIp(const std::string& logicIp) { logicIp_ = logicIp; }

  // Name of a device type ("Gathermate"), or null when it has none.
  static const char* deviceTypeName(int32_t deviceType);

  // Parse factory of message ID 0x8025. Null for a kind above 3; InvalidMessageException code 3
  // when a field that must be there runs past the record. The flag word is not taken over.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

 private:
  LoggerIdentificationMessage(int32_t kind, uint64_t timeStamp, int32_t deviceType, uint32_t mainboardNumber,
                              uint8_t loggerState, int32_t interfaceType, bool occupied, bool tempConf,
                              const std::string& fwVersion, const std::string& ipAddress,
                              const std::string& loggerName, const std::string& currentUser,
                              const std::string& serialNumber);
  bool fitsCountBytes() const;

  int32_t kind_;
  int32_t deviceType_;
  uint32_t mainboardNumber_;
  uint8_t loggerState_;
  int32_t interfaceType_;
  bool occupied_;
  bool tempConf_;
  std::string fwVersion_;
  std::string ipAddress_;
  std::string loggerName_;
  std::string currentUser_;
  std::string serialNumber_;
  uint8_t qlxVersion_ = 0;
  std::string eth0Ip_;
  std::string eth1Ip_;
  std::string qlxName_;
  std::vector<Neighbor> neighbors_;
  std::vector<std::string> connectedDevices_;
  std::string logicIp_;
};
