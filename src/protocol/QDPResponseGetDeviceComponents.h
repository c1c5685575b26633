#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/QDPMessageResponse.h"

// Answer to QDPID_GET_DEVICE_COMPONENTS: the identification of a logger's components, from the
// product's numbers down to its hard disk.
//
// Payload (status OK), texts each a 2-byte length and that many bytes:
//   productSN, productAN (texts)
//   mbDeviceCode (1), mbHwVersion (1), mbSN (4), mbAN (4),
//   extDeviceCode (1), extHwVersion (1), extSN (4), extAN (4)
//   systemRelease, imageVersion, bios, hdModelName, hdSN (texts)
//   optional block of 18 bytes: storageCount (1), storageSize (8), logicCount (1), logicSize (8)
//
// Only an OK response is decoded. An empty payload, or one that ends inside the fields up to
// hdSN, is invalid; the fields read before the cut keep their values. Fewer than 18 bytes after
// hdSN leave the four trailing fields 0 and the response valid. The received payload is written
// back unchanged.
class QDPResponseGetDeviceComponents : public QDPMessageResponse {
 public:
  struct deviceComponents_t {
    std::string productSN;
    std::string productAN;
    uint8_t mbDeviceCode = 0;  // mainboard
    uint8_t mbHwVersion = 0;
    uint32_t mbSN = 0;
    uint32_t mbAN = 0;
    uint8_t extDeviceCode = 0;  // second board
    uint8_t extHwVersion = 0;
    uint32_t extSN = 0;
    uint32_t extAN = 0;
    std::string systemRelease;
    std::string imageVersion;
    std::string bios;
    std::string hdModelName;
    std::string hdSN;
    uint8_t storageCount = 0;
    uint64_t storageSize = 0;  // bytes
    uint8_t logicCount = 0;
    uint64_t logicSize = 0;  // bytes

    // Appends every field in the payload layout, the trailing block included. A text over 65535
    // bytes throws std::length_error and appends nothing.
    void encode(std::vector<uint8_t>& bytes) const;
    bool operator==(const deviceComponents_t& other) const = default;
  };

  QDPResponseGetDeviceComponents(uint8_t status, const uint8_t* data, size_t length);
  QDPResponseGetDeviceComponents(const QDPResponseGetDeviceComponents& other);
  ~QDPResponseGetDeviceComponents() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  const deviceComponents_t& getComponents() const { return components_; }

 private:
  deviceComponents_t components_;
};

// Common response line, then for status OK "[ProductSN=..] [ProductAN=..] [MB_Device_Code=0x0a]
// [MB_HW_Version=0x03] [MB_SN=..] [MB_AN=..] [Ext_Device_Code=0x..] [Ext_HW_Version=0x..]
// [Ext_SN=..] [Ext_AN=..] [System_Release=..] [Image_Version=..] [BIOS=..] [HD_Model_Name=..]
// [HD_SN=..] [Storage_Size=<count>x<GB>GB] [Logic_Size=<count>x<GB>GB]": codes and versions in
// two-digit lower-case hex, sizes in whole 10^9 bytes, no blank after the last bracket.
std::ostream& operator<<(std::ostream& os, const QDPResponseGetDeviceComponents& response);
