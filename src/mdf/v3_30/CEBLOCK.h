#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

// MDF 3.30 source extension "CE", always written with 128 bytes:
//
//    0  2  "CE"   2  2  block size 128   4  2  extension type
// type 2 (DIM):  6  2 module number   8  4 address   12 80 description   92 32 ECU identification
// type 19 (CAN): 6  4 CAN identifier 10  4 channel index 14 36 message name 50 36 sender name
// The rest of the 128 bytes is zero; any other type writes 122 zero bytes behind its type.
namespace mdf_v3_30 {

struct CEBLOCK {
  static constexpr uint16_t kSize = 128;
  static constexpr uint16_t kDim = 2;
  static constexpr uint16_t kCan = 19;

  struct Dim {
    uint16_t moduleNumber;
    uint32_t address;
    char description[80];
    char ecuIdentification[32];
  };
  struct Can {
    uint32_t canId;
    uint32_t canChannel;
    char messageName[36];
    char senderName[36];
  };

  char id[2];
  uint16_t blockSize = kSize;
  uint16_t extensionType = 0;
  // The two layouts share the bytes behind the extension type.
  union {
    Dim dim;
    Can can;
  };

  explicit CEBLOCK(uint16_t extensionType = kCan);
  // Reads 128 bytes; on a short read the stream is bad and the fields stay default.
  explicit CEBLOCK(std::istream& in);

  void setDIM(uint16_t moduleNumber, uint32_t address, const char* description, const char* ecuIdentification);
  void setCAN(uint32_t canId, uint32_t canChannel, const char* messageName, const char* senderName);

  void print(std::ostream& os) const;
};

std::ostream& operator<<(std::ostream& os, const CEBLOCK& block);

}  // namespace mdf_v3_30
