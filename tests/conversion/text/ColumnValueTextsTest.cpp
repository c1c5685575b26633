#include "conversion/text/ColumnValueTexts.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(ColumnValueTextsTest, EveryTypeNameAndIdsWithout) {
  struct Case {
    uint16_t id;
    const char* name;
  };
  const Case cases[] = {
      {0x00, "MARKER"},      {0x01, "CAN"},         {0x03, "SERIAL"},      {0x04, "ETHERNET"},   {0x05, "FLEXRAY"},
      {0x06, "LIN"},         {0x08, "ETHERNET"},    {0x0A, "ECL"},         {0x0B, "CAN"},        {0x0E, "ETH SPY"},
      {0x10, "MOST150"},     {0x12, "ANALOG"},      {0x13, "GPIO"},        {0x14, "MOST25"},     {0x15, "FLEXRAY"},
      {0x16, "GPS"},         {0x17, "CCP_CRO"},     {0x18, "CCP_DTO"},     {0x19, "XCP"},        {0x1E, "ECULOG"},
      {0x1F, "PHY STATUS"},  {0x20, "PHY STATUS"},  {0x80, "SYSTEM"},      {0x81, "SYS CONFIG"}, {0x83, "SYSTEM"},
      {0x84, "SYSTEM"},      {0x85, "SYSTEM"},      {0x86, "SYSTEM"},      {0x87, "TEMPERATURE"}, {0x88, "FILE TIME"},
      {0x89, "SYSTEM"},      {0x8A, "TIME ZONE"},   {0x92, "LOST SEND"},   {0x93, "TTSDK CONF"}, {0x94, ""},
      {0xFF, ""},            {0x8015, "BUS LOAD"},  {0x8024, "BUS LOAD"},  {0xFFFF, "INVALID"},
      // Not in the table.
      {0x02, ""},            {0x09, ""},            {0x0C, ""},            {0x0D, ""},           {0x82, ""},
      {0x95, ""},            {0xFE, ""},            {0x100, ""},           {0x8016, ""},         {0xFFFE, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(getMessageTypeName(c.id), c.name) << std::hex << c.id;
}

TEST(ColumnValueTextsTest, TimeStamps) {
  struct Case {
    const char* name;
    uint64_t timeStamp;
    const char* zone;
    uint8_t decimals;
    char separator;
    const char* text;
  };
  const Case cases[] = {
      {"converter column", 1765825777123456ULL, "", 6, '.', "15.12.2025 19:09:37.123456"},
      {"marker column", 1765825777123456ULL, "", 6, '-', "15-12-2025 19:09:37.123456"},
      {"zero", 0, "", 6, '.', "01.01.1970 00:00:00.000000"},
      {"fraction cut, not rounded", 1765825777999999ULL, "", 4, '.', "15.12.2025 19:09:37.9999"},
      {"leading zeros of the fraction", 1765825777000042ULL, "", 6, '.', "15.12.2025 19:09:37.000042"},
      {"seconds wrap at 32 bits", (4294967296ULL + 1) * 1000000ULL + 5, "", 6, '.', "01.01.1970 00:00:01.000005"},
      {"last 32-bit second", 4294967295ULL * 1000000ULL, "", 6, '.', "07.02.2106 06:28:15.000000"},
      {"winter time in a zone", 1765825777123456ULL, "CET-1CEST,M3.5.0,M10.5.0/3", 6, '.',
       "15.12.2025 20:09:37.123456"},
      {"summer time in a zone", 1752600000000000ULL, "CET-1CEST,M3.5.0,M10.5.0/3", 6, '.',
       "15.07.2025 19:20:00.000000"},
      // The calendar text of a second is kept per thread: the same second in another zone, or
      // back in the first, is converted in its own zone.
      {"the same second in UTC", 1752600000000001ULL, "", 6, '.', "15.07.2025 17:20:00.000001"},
      {"the same second in the zone again", 1752600000000002ULL, "CET-1CEST,M3.5.0,M10.5.0/3", 3, '.',
       "15.07.2025 19:20:00.000"},
      {"the same second in another zone", 1752600000000003ULL, "<+0530>-5:30", 0, '.', "15.07.2025 22:50:00.0"},
      {"the same second with another separator", 1752600000000004ULL, "<+0530>-5:30", 6, '/',
       "15/07/2025 22:50:00.000004"},
      {"more decimals count as six", 1752600000000005ULL, "<+0530>-5:30", 9, '.', "15.07.2025 22:50:00.000005"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatConverterTimeStamp(c.timeStamp, c.zone, c.decimals, c.separator), c.text) << c.name;
  }
}

// The column texts written by hand give what the {fmt} specification each stands for gives.
TEST(ColumnValueTextsTest, NumbersAndBytesAsTheirFormatSpecifications) {
  std::vector<uint64_t> values = {0, 1, 9, 10, 99, 100, 0xF, 0x10, 0x7FF, 0x800, 0xFFFF, 0xFFFFFFFF, 1ULL << 32,
                                  std::numeric_limits<uint64_t>::max()};
  for (uint64_t ten = 1; ten <= std::numeric_limits<uint64_t>::max() / 10; ten *= 10) {
    values.push_back(ten * 10 - 1);
    values.push_back(ten * 10);
  }
  std::mt19937_64 random(20261228);
  for (int i = 0; i < 2000; ++i) values.push_back(random() >> (random() % 64));
  for (const uint64_t v : values) {
    SCOPED_TRACE(v);
    const auto s = static_cast<int64_t>(v);
    EXPECT_EQ(columntexts::decimalText(v), fmt::format("{}", v));
    EXPECT_EQ(columntexts::decimalText(v, 5), fmt::format("{:5}", v));
    EXPECT_EQ(columntexts::signedText(s), fmt::format("{}", s));
    EXPECT_EQ(columntexts::signedText(s, 3), fmt::format("{:3}", s));
    EXPECT_EQ(columntexts::hexText(v, false), fmt::format("{:x}", v));
    EXPECT_EQ(columntexts::hexText(v, true, 8, '0'), fmt::format("{:08X}", v));
    EXPECT_EQ(columntexts::hexText(v, false, 4, '0', "0x"), fmt::format("0x{:04x}", v));
  }
  std::vector<uint8_t> bytes(70);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  for (size_t count = 0; count <= bytes.size(); ++count) {
    SCOPED_TRACE(count);
    std::string lower;
    std::string upper;
    for (size_t i = 0; i < count; ++i) {
      lower += fmt::format("{}{:02x}", i == 0 ? "" : ":", bytes[i]);
      upper += fmt::format("{}{:02X}", i == 0 ? "" : " ", bytes[i]);
    }
    EXPECT_EQ(columntexts::hexBytesText(bytes.data(), count, false, ':'), lower);
    EXPECT_EQ(columntexts::hexBytesText(bytes.data(), count, true, ' ', " "), " " + upper);
  }
}

TEST(ColumnValueTextsTest, TwoIpv4AddressesMoveTheReadPositionByEight) {
  const std::vector<uint8_t> header{192, 168, 0, 1, 10, 0, 0, 255, 0xEE};
  const uint8_t* position = header.data();
  EXPECT_EQ(readIpv4AddressText(position), "192.168.0.1");
  EXPECT_EQ(readIpv4AddressText(position), "10.0.0.255");
  EXPECT_EQ(position, header.data() + 8);
}

TEST(ColumnValueTextsTest, Ipv6AddressesAreWrittenOutInFull) {
  const std::vector<uint8_t> zeros(16, 0);
  const uint8_t* position = zeros.data();
  EXPECT_EQ(readIpv6AddressText(position), "0000:0000:0000:0000:0000:0000:0000:0000");
  EXPECT_EQ(position, zeros.data() + 16);

  const std::vector<uint8_t> address{0x20, 0x01, 0x0D, 0xB8, 0x00, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0xFF, 0x00, 0x00, 0x42, 0xAB, 0x0C};
  position = address.data();
  EXPECT_EQ(readIpv6AddressText(position), "2001:0db8:0000:0000:0000:ff00:0042:ab0c");
}

TEST(ColumnValueTextsTest, MacAddressesInLowerCaseWithLeadingZeros) {
  const std::vector<uint8_t> bytes{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
  const uint8_t* position = bytes.data();
  EXPECT_EQ(readMacAddressText(position), "00:1a:2b:3c:4d:5e");
  EXPECT_EQ(readMacAddressText(position), "ff:ff:ff:ff:ff:0f");
  EXPECT_EQ(position, bytes.data() + 12);
}

}  // namespace
