#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/core/MessageBase.h"

// A network storage station (NAS) identifies itself (record ID 0x8037). Layout after the
// 14-byte header:
//   14  1      station type (0 Gathermate)
//   15  4      mainboard number
//   19  1      network interface (0 none given, 1 Ethernet, 3 WLAN)
//   20  1      station state (see printNasState)
//   21  1 + n  serial number: length byte, bytes
//       1 + n  firmware version
//       1 + n  IP address, as text
//       1 + n  storage name
//       1 + n  storage path
// Each text holds at most 255 bytes. The parse factory is not in the start-up registry: code
// that meets such records calls create() itself. The record's flag word is not kept.
class NasIdentificationMessage : public MessageBase {
 public:
  NasIdentificationMessage(uint64_t timeStamp, uint8_t nasType, uint32_t mbnr, uint8_t interfaceType,
                           uint8_t nasState, const std::string& serialNumber, const std::string& fwVersion,
                           const std::string& ipAddress, const std::string& nasName, const std::string& nasPath);
  NasIdentificationMessage(const NasIdentificationMessage& other);
  ~NasIdentificationMessage() override;

  // Parse factory; record starts at its length word. A record too short for its fields, or
  // whose text lengths run past its end, fails with InvalidMessageException code 3.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  std::unique_ptr<MessageBase> clone() const override;
  // Writes nothing and returns 0 when the capacity is short or a text is longer than 255
  // bytes (logged).
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  // 12 + 7 + every text's length + 1.
  uint32_t getLength() const override;
  // Same type, mainboard number, interface, state and texts; the time stamp does not count.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;

  uint8_t getNasType() const { return nasType_; }
  uint32_t getMbnr() const { return mbnr_; }
  uint8_t getInterfaceType() const { return interfaceType_; }
  uint8_t getNasState() const { return nasState_; }
  const std::string& getSerialNumber() const { return serialNumber_; }
  const std::string& getFwVersion() const { return fwVersion_; }
  const std::string& getIpAddress() const { return ipAddress_; }
  const std::string& getNasName() const { return nasName_; }
  const std::string& getNasPath() const { return nasPath_; }

 private:
  uint8_t nasType_;
  uint32_t mbnr_;
  uint8_t interfaceType_;
  uint8_t nasState_;
  std::string serialNumber_;
  std::string fwVersion_;
  std::string ipAddress_;
  std::string nasName_;
  std::string nasPath_;
};

std::ostream& operator<<(std::ostream& os, const NasIdentificationMessage& message);

// 0 "Gathermate"; others in the unknown-value form.
std::ostream& printNasType(std::ostream& os, uint8_t type);
// 0 "Unknown", 1 "Eth", 3 "WLAN"; others in the unknown-value form.
std::ostream& printNasInterfaceType(std::ostream& os, uint8_t type);
// 0 "unknown", 1 "running", 2 "nfs error", 3 "disk full", 4 "no disk", 5 "deact. by request",
// 6 "FW update", 7 "shutdown", 8 "deact. in config"; nothing for other values.
std::ostream& printNasState(std::ostream& os, uint8_t state);
