/*
 * Checks a response that reports size, fill level and protected share for five memory devices.
 * Each device takes four payload bytes: a big-endian 16-bit size, a level byte and a protected
 * byte. Only whole entries are decoded; devices behind them stay zero. The tests run from payload
 * to values and text, then over every shorter payload, and finally from values to bytes and back.
 */
#include <gtest/gtest.h>

#include <string>

#include "HandWrittenResponseSupport.h"
#include "messages/core/BigEndian.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPResponseGetMemFillLevel.h"

namespace {

using qdptest::Bytes;
using qdptest::printed;
using qdptest::responseLine;
using Fill = QDPResponseGetMemFillLevel::fillLevel_t;
using Levels = QDPResponseGetMemFillLevel::FillLevels;

// Numbers are expected in decimal and unclamped: a level byte of 0xFF prints as 255%. The trailing
// space separates one entry from the next.
std::string entryText(const char* device, unsigned size, unsigned level, unsigned protectedPercent) {
  return std::string(device) + ": [RB=" + std::to_string(size) + "GBytes] [level=" + std::to_string(level) +
         "%] [protected=" + std::to_string(protectedPercent) + "%] ";
}

// Gives the text of the devices from index from to the last, all zero. zeroEntries(2) covers
// MD_USB, MD_NAS and MD_LSS, the rest of the line when two entries were sent.
std::string zeroEntries(int from) {
  static const char* const kDevices[] = {"MD_DISK", "MD_CF", "MD_USB", "MD_NAS", "MD_LSS"};
  std::string text;
  for (int i = from; i < 5; ++i) text += entryText(kDevices[i], 0, 0, 0);
  return text;
}

// In the first case 00 40 32 05 becomes size 64, level 50 and protected 5. The table is decoded
// whatever the status, so the error payload 05 02 45 46 serves twice: as an entry with size
// 0x0502, and in the line as an error code with the text EF.
TEST(QDPResponseGetMemFillLevel, DecodesAndPrintsByStatus) {
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    // False only for empty payloads. The three-byte progress payload holds no whole entry and
    // still counts as valid.
    bool valid;
    Levels levels;
    std::string statusPart;  // the common line's part for the status
    // Text behind the common part. It is empty for statuses other than OK, even where levels were
    // decoded.
    std::string own;
  } cases[] = {
      {"two devices filled",
       QDPSTATUS_OK,
       {0x00, 0x40, 0x32, 0x05, 0x00, 0x08, 0x0A, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       true,
       {Fill{64, 50, 5}, Fill{8, 10, 0}, Fill{}, Fill{}, Fill{}},
       "[20] 00 40 32 05 00 08 0a 00 00 00 00 00 00 00 00 00 00 00 00 00",
       entryText("MD_DISK", 64, 50, 5) + entryText("MD_CF", 8, 10, 0) + zeroEntries(2)},
      {"every device, largest values",
       QDPSTATUS_OK,
       {0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 1, 0, 100, 100},
       true,
       {Fill{65535, 255, 255}, Fill{1, 2, 3}, Fill{4, 5, 6}, Fill{7, 8, 9}, Fill{256, 100, 100}},
       "[20] ff ff ff ff 00 01 02 03 00 04 05 06 00 07 08 09 01 00 64 64",
       entryText("MD_DISK", 65535, 255, 255) + entryText("MD_CF", 1, 2, 3) + entryText("MD_USB", 4, 5, 6) +
           entryText("MD_NAS", 7, 8, 9) + entryText("MD_LSS", 256, 100, 100)},
      {"one entry, all five printed",
       QDPSTATUS_OK,
       {0x01, 0x00, 0x64, 0x0A},
       true,
       {Fill{256, 100, 10}, Fill{}, Fill{}, Fill{}, Fill{}},
       "[4] 01 00 64 0a",
       entryText("MD_DISK", 256, 100, 10) + zeroEntries(1)},
      {"partial entry ignored",
       QDPSTATUS_OK,
       {0x00, 0x02, 0x03, 0x04, 0x00, 0x09},
       true,
       {Fill{2, 3, 4}, Fill{}, Fill{}, Fill{}, Fill{}},
       "[6] 00 02 03 04 00 09",
       entryText("MD_DISK", 2, 3, 4) + zeroEntries(1)},
      {"empty payload", QDPSTATUS_OK, {}, false, {}, "[0] ", zeroEntries(0)},
      {"error payload decoded, not printed",
       QDPSTATUS_ERROR,
       {0x05, 0x02, 0x45, 0x46},
       true,
       {Fill{0x0502, 0x45, 0x46}, Fill{}, Fill{}, Fill{}, Fill{}},
       "[ERR_DEVICE_MALFUNCTION] [EF] ",
       ""},
      {"progress payload shorter than an entry", QDPSTATUS_PROGRESS, {0x32, 0x01, 0x61}, true, {}, "[50%]", ""},
      {"not available, empty", QDPSTATUS_NOTAVAILABLE, {}, false, {}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty vector may hand out a null pointer here, with size 0.
    const QDPResponseGetMemFillLevel r(c.status, c.payload.data(), c.payload.size());
    EXPECT_EQ(r.isValid(), c.valid);
    EXPECT_EQ(r.getFillLevels(), c.levels);
    EXPECT_EQ(r.getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(r), responseLine("QDPID_GET_MEM_FILL_LEVEL", c.status, c.statusPart) + c.own);
    qdptest::expectFactoryBuilds<QDPResponseGetMemFillLevel>(QDPMessageBase::QDPID_GET_MEM_FILL_LEVEL, c.status,
                                                             c.payload);
  }
}

TEST(QDPResponseGetMemFillLevel, EveryPrefixDecodes) {
  const Bytes full = {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 1, 0, 100, 100, 0xAB, 0xCD, 0xEF, 0x01};
  // Only an empty payload is invalid, whatever the status.
  for (uint8_t status : {QDPSTATUS_OK, QDPSTATUS_ERROR, QDPSTATUS_PROGRESS}) {
    qdptest::decodeEveryPrefix<QDPResponseGetMemFillLevel>(status, full, [](size_t n) { return n != 0; });
  }
  for (size_t n = 0; n <= full.size(); ++n) {
    const QDPResponseGetMemFillLevel r(QDPSTATUS_OK, full.data(), n);
    for (size_t device = 0; device < 5; ++device) {
      // Device 1 needs bytes 4 to 7, so with n = 7 its size must still read 0 and with n = 8 it
      // must be 0x0405.
      const bool whole = (device + 1) * 4 <= n;
      EXPECT_EQ(r.getFillLevel(device).sizeGBytes, whole ? readUInt16BE(full.data() + device * 4) : 0)
          << n << " bytes, device " << device;
    }
  }
}

TEST(QDPResponseGetMemFillLevel, ValueConstructorRoundTrip) {
  // Only index 2 is filled, so its bytes must land at offsets 8 to 11; any other position shows up
  // in the comparison.
  const Levels levels = {Fill{}, Fill{}, Fill{16, 99, 1}, Fill{}, Fill{}};
  const QDPResponseGetMemFillLevel built(levels);
  EXPECT_EQ(built.getStatus(), QDPSTATUS_OK);
  EXPECT_TRUE(built.isValid());
  // Building from values writes all five entries, 20 bytes, zero ones included. Size 16 becomes 00
  // 10 and level 99 becomes 63.
  Bytes expected(20, 0);
  expected[8] = 0x00;
  expected[9] = 0x10;
  expected[10] = 0x63;
  expected[11] = 0x01;
  EXPECT_EQ(built.getPayloadBytes(), expected);

  const QDPResponseGetMemFillLevel decoded(built.getStatus(), built.getPayload(0), built.getPayloadSize());
  EXPECT_TRUE(decoded.isValid());
  EXPECT_EQ(decoded.getFillLevels(), levels);
  // Index 5 is one past the last device: the accessor answers with a zero entry instead of reading
  // outside the table.
  EXPECT_EQ(decoded.getFillLevel(5), Fill{});

  const std::unique_ptr<MessageBase> copy = built.clone();
  // A cast to a reference throws std::bad_cast if the clone is of another class, which fails the
  // test.
  const auto& copied = dynamic_cast<const QDPResponseGetMemFillLevel&>(*copy);
  EXPECT_EQ(copied.getFillLevels(), levels);
  EXPECT_EQ(qdptest::serialized(copied), qdptest::serialized(built));
}

}  // namespace
