/*
 * Checks the text and byte forms of a six-byte MAC address. Table rows go through parse, which
 * returns 0 or -1, sets the value and may set errno; the other tests cover the length limit,
 * printing, the fallback for bad text and the byte copies. A refused parse leaves the value 0,
 * while fromText ends at broadcast.
 */
#include "messages/ethernet/MacAddress.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>

namespace MacAddressTest {

namespace {

std::string text(const MacAddress& address, bool upper = false) {
  std::ostringstream ss;
  if (upper) ss << std::uppercase;
  ss << address;
  return ss.str();
}

struct ParseCase {
  const char* name;
  std::string text;
  int result;
  uint64_t value;
};

class MacAddressParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(MacAddressParse, ResultValueAndErrno) {
  const ParseCase& c = GetParam();
  // Starts from a nonzero value, so the rows that expect 0 show that a refused parse clears the
  // address.
  MacAddress address(0x123456);
  // errno keeps an earlier value until something sets it, so it has to be zeroed before the call.
  errno = 0;
  EXPECT_EQ(address.parse(c.text.data(), c.text.size()), c.result);
  EXPECT_EQ(address.getValue(), c.value);
  // A refused text with something to read sets EINVAL; blanks alone leave errno alone.
  const bool onlyBlanks = c.text.find_first_not_of(" \t") == std::string::npos;
  // Groups as (result == 0 || onlyBlanks) ? 0 : EINVAL. The empty text counts as blanks, since
  // find_first_not_of finds nothing in it.
  EXPECT_EQ(errno, c.result == 0 || onlyBlanks ? 0 : EINVAL);
}

// FiveFields, TrailingCharacter, Dashes and NotHex are 17 characters long, so they fail on content
// and not on length.
INSTANTIATE_TEST_SUITE_P(
    Texts, MacAddressParse,
    ::testing::Values(ParseCase{"LowerCase", "0a:1b:2c:3d:4e:5f", 0, 0x0A1B2C3D4E5Full},
                      ParseCase{"UpperCase", "0A:1B:2C:3D:4E:5F", 0, 0x0A1B2C3D4E5Full},
                      ParseCase{"Broadcast", "ff:ff:ff:ff:ff:ff", 0, 0xFFFFFFFFFFFFull},
                      // Field widths are free as long as the whole text is 17 characters.
                      ParseCase{"WideAndNarrowFields", "001:2:03:04:05:06", 0, 0x010203040506ull},
                      ParseCase{"LeadingBlank", " 1:02:03:04:05:06", 0, 0x010203040506ull},
                      ParseCase{"SixteenCharacters", "a:1b:2c:3d:4e:5f", -1, 0},
                      ParseCase{"EighteenCharacters", "0a:1b:2c:3d:4e:5f0", -1, 0},
                      ParseCase{"FiveFields", "0a1:1b:2c:3d:4e5f", -1, 0},
                      ParseCase{"TrailingCharacter", "0a:1b:2c:3d:4e:5 ", -1, 0},
                      ParseCase{"Dashes", "0a-1b-2c-3d-4e-5f", -1, 0},
                      ParseCase{"NotHex", "zz:1b:2c:3d:4e:5f", -1, 0},
                      ParseCase{"Empty", "", -1, 0},
                      ParseCase{"Blanks", "   ", -1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MacAddress, ReadsNothingBeyondTheGivenLength) {
  const char buffer[] = "01:02:03:04:05:06:07";
  MacAddress address;
  // The ':' at index 17 would spoil the text if it were read.
  EXPECT_EQ(address.parse(buffer, 17), 0);
  EXPECT_EQ(address.getValue(), 0x010203040506ull);
  EXPECT_EQ(address.parse(buffer, 16), -1);
  EXPECT_EQ(address.parse(nullptr, 0), -1);
}

TEST(MacAddress, TextFormFollowsTheStreamsCaseAndLeavesItAsItWas) {
  MacAddress address;
  ASSERT_EQ(address.parse("0A:1b:2C:3d:4E:5f", 17), 0);
  EXPECT_EQ(text(address), "0a:1b:2c:3d:4e:5f");
  EXPECT_EQ(text(address, true), "0A:1B:2C:3D:4E:5F");
  std::ostringstream ss;
  ss << std::setfill('*') << std::showbase;
  printMacAddress(ss, MacAddress(0x000000000001ull));
  // Prints *10: the fill is kept and numbers are decimal again, as hex with showbase would give
  // 0xa.
  ss << std::setw(3) << 10;
  EXPECT_EQ(ss.str(), "00:00:00:00:00:01*10");
}

TEST(MacAddress, FromTextFallsBackToBroadcast) {
  MacAddress address;
  address.fromText("01:02:03:04:05:06");
  EXPECT_EQ(address.getValue(), 0x010203040506ull);
  // The third text has 17 characters, so it meets the length rule and fails on its content.
  for (const char* bad : {"01:02:03:04:05", "", "not an address!!!", static_cast<const char*>(nullptr)}) {
    address = MacAddress();
    address.fromText(bad);
    EXPECT_TRUE(address.isBroadcast());
    EXPECT_EQ(text(address), "ff:ff:ff:ff:ff:ff");
  }
}

TEST(MacAddress, BytesInAndOut) {
  const uint8_t six[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  const MacAddress address(six);
  uint8_t out[6] = {};
  address.toBytes(out);
  EXPECT_EQ(std::memcmp(out, six, 6), 0);

  MacAddress partial;
  // The first byte is the most significant one; bytes that are not supplied become 0.
  partial.loadBytes(six, 3);
  EXPECT_EQ(text(partial), "01:02:03:00:00:00");
  partial.loadBytes(six, 0);
  EXPECT_EQ(partial.getValue(), 0u);
  const uint8_t eight[] = {1, 2, 3, 4, 5, 6, 7, 8};
  partial.loadBytes(eight, 8);  // only an address's six bytes are read
  EXPECT_EQ(partial.getValue(), 0x010203040506ull);
}

}  // namespace

}  // namespace MacAddressTest
