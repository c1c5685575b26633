#pragma once

#include <cstdint>
#include <ostream>

namespace ccp_xcp {

// Where a value lies in an ECU's memory.
struct Address {
  void init() { *this = Address{}; }
  bool operator==(const Address& other) const = default;

  uint32_t address = 0;
  uint8_t addressExt = 0;  // address extension
};

// Debug text of three lines: "[DEBUG] ccp_xcp::Address", "address = 0x" and eight hexadecimal
// digits, "addressExt = 0x" and two digits without a line end. The stream is left in decimal
// with '0' as its fill character.
std::ostream& operator<<(std::ostream& os, const Address& address);

}  // namespace ccp_xcp
