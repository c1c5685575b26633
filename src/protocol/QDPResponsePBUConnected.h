#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>

#include "protocol/QDPResponseGetPBVersionBase.h"

// Answer to QDPID_PBU_CONNECTED: whether a power-backup unit is connected and, when it is, its
// versions and serial number.
//
// Payload of status OK (big-endian):
//   0  1  connected: 1 connected, 0 not (then the payload is this byte alone)
//   present only when connected is 1:
//   1  2  hwVersion   3  4  swVersion   7  2  cfgVersion   9  4  serialNumber
//
// Only status OK is decoded. Invalid: an empty payload, "not connected" with further bytes,
// "connected" with fewer than twelve bytes behind it (the versions then keep their defaults).
// Any other connected value carries nothing and stays valid.
class QDPResponsePBUConnected : public QDPResponseGetPBVersionBase {
 public:
  QDPResponsePBUConnected(uint8_t status, const uint8_t* data, size_t length);
  // Status OK; the payload is the connected byte and, for 1, the twelve version bytes.
  QDPResponsePBUConnected(uint8_t connected, const PBVersion2& hwVersion, const PBVersion4& swVersion,
                          const PBVersion2& cfgVersion, uint32_t serialNumber);
  QDPResponsePBUConnected(const QDPResponsePBUConnected& other);
  ~QDPResponsePBUConnected() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  uint8_t getConnected() const { return connected_; }
  PBVersion2 getHwVersion() const { return hwVersion_; }
  PBVersion4 getSwVersion() const { return swVersion_; }
  PBVersion2 getCfgVersion() const { return cfgVersion_; }
  uint32_t getSerialNumber() const { return serialNumber_; }
  // The same under the names the request states use.
  PBVersion2 getHWVersion() const { return hwVersion_; }
  PBVersion4 getSWVersion() const { return swVersion_; }
  PBVersion2 getCFGVersion() const { return cfgVersion_; }

  // Appends hwVersion, swVersion, cfgVersion and serialNumber (twelve bytes, without the
  // connected byte) to the stored payload.
  void encodeVersions();

 private:
  uint8_t connected_ = 0;
  PBVersion2 hwVersion_;
  PBVersion4 swVersion_;
  PBVersion2 cfgVersion_;
  uint32_t serialNumber_ = 0;
};

// Common response line, then for status OK "[connected=1]" and, when connected,
// "[HW=2.3] [SW=4.5.6.7] [CFG=8.9] [SERNB=256]".
std::ostream& operator<<(std::ostream& os, const QDPResponsePBUConnected& response);
