/*
 * Streams an address with its extension into a string stream and compares the whole text, then
 * checks which format settings the operator leaves in the stream and which it takes from the
 * caller.
 */
#include "ccpxcp/Address.h"

#include <iomanip>
#include <sstream>

#include <gtest/gtest.h>

namespace AddressTest {
namespace {

TEST(CcpXcpAddress, DebugText) {
  struct Case {
    uint32_t address;
    uint8_t extension;
    const char* text;
  };
  for (const auto& c : {Case{0x1234, 1, "[DEBUG] ccp_xcp::Address\naddress = 0x00001234\naddressExt = 0x01"},
                        Case{0, 0, "[DEBUG] ccp_xcp::Address\naddress = 0x00000000\naddressExt = 0x00"},
                        Case{0xFFFFFFFF, 255, "[DEBUG] ccp_xcp::Address\naddress = 0xffffffff\naddressExt = 0xff"}}) {
    SCOPED_TRACE(c.text);
    std::ostringstream out;
    out << ccp_xcp::Address{c.address, c.extension};
    EXPECT_EQ(out.str(), c.text);
  }
  // Decimal afterwards, with '0' still the fill character.
  std::ostringstream out;
  // Hex left switched on would turn 42 into 002a.
  out << ccp_xcp::Address{} << ' ' << std::setw(4) << 42;
  EXPECT_EQ(out.str().substr(out.str().size() - 5), " 0042");
  std::ostringstream upper;
  // The caller's uppercase flag reaches the hex digits, while the 0x prefix stays lower case.
  upper << std::uppercase << ccp_xcp::Address{0xABCDEF, 0xA};
  EXPECT_NE(upper.str().find("0x00ABCDEF\naddressExt = 0x0A"), std::string::npos);
}

}  // namespace
}  // namespace AddressTest
