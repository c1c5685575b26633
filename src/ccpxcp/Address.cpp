#include "ccpxcp/Address.h"

#include <iomanip>

namespace ccp_xcp {

std::ostream& operator<<(std::ostream& os, const Address& address) {
  os.fill('0');
  os << "[DEBUG] ccp_xcp::Address" << std::endl;
  os << "address = 0x" << std::hex << std::setw(8) << address.address << std::endl;
  os << "addressExt = 0x" << std::hex << std::setw(2) << unsigned{address.addressExt};
  return os << std::dec;
}

}  // namespace ccp_xcp
