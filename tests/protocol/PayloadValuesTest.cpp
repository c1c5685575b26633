/*
 * Checks the functions that append big-endian integers, counts and length-prefixed texts to a byte
 * vector, and the one that reads a float from four big-endian bytes.
 */
#include "protocol/PayloadValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(PayloadValues, AppendersWriteBigEndianBehindExistingBytes) {
  Bytes payload{0xEE};
  appendUInt8(payload, 0x01);
  appendUInt16(payload, 0x0203);
  appendUInt32(payload, 0x04050607);
  appendUInt64(payload, 0x08090A0B0C0D0E0FULL);
  appendCount16(payload, 3);
  EXPECT_EQ(payload, (Bytes{0xEE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                            0x0F, 0x00, 0x03}));
  Bytes zero;
  appendUInt32(zero, 0);
  EXPECT_EQ(zero, Bytes(4, 0));
}

TEST(PayloadValues, CountsAndTextsBeyondTheirLengthFieldAreRefused) {
  Bytes payload{0x01};
  appendCount16(payload, 65535);
  // 65535 is the largest count two bytes can hold, so 70000 must throw instead of being cut to its
  // low 16 bits.
  EXPECT_THROW(appendCount16(payload, 70000), std::length_error);
  appendString(payload, std::string(255, 'a'));
  EXPECT_THROW(appendString(payload, std::string(256, 'a')), std::length_error);
  EXPECT_THROW(appendString16(payload, std::string(65536, 'a')), std::length_error);
  // Refusals append nothing.
  EXPECT_EQ(payload.size(), 1u + 2u + 1u + 255u);
  // Index 3 is the text's length byte, behind the first byte and the two-byte count.
  EXPECT_EQ(payload[3], 0xFF);

  Bytes text16;
  appendString16(text16, "ab");
  EXPECT_EQ(text16, (Bytes{0x00, 0x02, 'a', 'b'}));
}

TEST(PayloadValues, ReadFloat32TakesTheBitPattern) {
  const uint8_t one[] = {0x3F, 0x80, 0x00, 0x00};
  const uint8_t minusTwo[] = {0xC0, 0x00, 0x00, 0x00};
  const uint8_t quietNan[] = {0x7F, 0xC0, 0x00, 0x00};
  EXPECT_EQ(readFloat32BE(one), 1.0f);
  EXPECT_EQ(readFloat32BE(minusTwo), -2.0f);
  // NaN compares unequal even to itself, so only isnan can confirm it.
  EXPECT_TRUE(std::isnan(readFloat32BE(quietNan)));
}

}  // namespace
