#include "protocol/QDPResponseGetCalibrationData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HandWrittenResponseTestSupport.h"
#include "protocol/QDPNames.h"

namespace qdp_response_get_calibration_data_test {

namespace {

using qdptest::Bytes;
using qdptest::concat;
using qdptest::decoded;
using qdptest::okLine;
using qdptest::printed;
using qdptest::statusLine;
using R = QDPResponseGetCalibrationData;

const char* const kName = "QDPID_GET_CALIBRATION_DATA";
const char* const kNone = "[no calibration data available]";

// number 5, time 60, intValue -2, floatValue 1.5
const Bytes kFirst = {0x05, 0x00, 0x00, 0x00, 0x3C, 0xFF, 0xFF, 0xFF, 0xFE, 0x3F, 0xC0, 0x00, 0x00};
const calibrationEntry_t kFirstEntry{5, 60, -2, 1.5f};
const std::string kFirstText = " [5,1970-01-01 00:01:00,-2,1.500000]";
// number 10, time 1700000000, intValue 2147483647, floatValue -0.25
const Bytes kSecond = {0x0A, 0x65, 0x53, 0xF1, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0xBE, 0x80, 0x00, 0x00};
const calibrationEntry_t kSecondEntry{10, 1700000000, 2147483647, -0.25f};
const std::string kSecondText = " [10,2023-11-14 22:13:20,2147483647,-0.250000]";

TEST(QDPResponseGetCalibrationData, DecodesAndPrints) {
  const struct {
    const char* name;
    Bytes payload;
    bool valid;
    std::vector<calibrationEntry_t> entries;
    std::string part;
  } cases[] = {
      {"count 0", {0x00}, true, {}, kNone},
      {"count 0 and further bytes", concat({{0x00}, kFirst}), true, {}, kNone},
      {"empty", {}, true, {}, kNone},
      {"one entry", concat({{0x01}, kFirst}), true, {kFirstEntry}, kFirstText},
      {"one announced, two present", concat({{0x01}, kFirst, kSecond}), true, {kFirstEntry, kSecondEntry},
       kFirstText + kSecondText},
      {"two entries", concat({{0x02}, kFirst, kSecond}), true, {kFirstEntry, kSecondEntry}, kFirstText + kSecondText},
      {"seven trailing bytes", concat({{0x01}, kFirst, Bytes(7, 0xEE)}), true, {kFirstEntry}, kFirstText},
      {"two announced, one present", concat({{0x02}, kFirst}), false, {}, kNone},
      {"entry one byte short", concat({{0x01}, Bytes(kFirst.begin(), kFirst.end() - 1)}), false, {}, kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decoded<R>(QDPSTATUS_OK, c.payload);
    EXPECT_EQ(r->isValid(), c.valid);
    EXPECT_EQ(r->getCalibrationEntries(), c.entries);
    EXPECT_EQ(r->getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(*r), okLine(kName, c.payload) + c.part);
    qdptest::expectEveryPrefixSafe<R>(QDPSTATUS_OK, c.payload);
  }
}

TEST(QDPResponseGetCalibrationData, OtherStatusesAreNotDecodedButStillSayNoData) {
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    std::string line;
  } cases[] = {
      {"error", QDPSTATUS_ERROR, {0x05, 0x02, 'n', 'o'},
       statusLine(kName, "QDPSTATUS_ERROR] [ERR_DEVICE_MALFUNCTION] [no] ") + kNone},
      {"not available shaped like entries", QDPSTATUS_NOTAVAILABLE, concat({{0x01}, kFirst}),
       statusLine(kName, "QDPSTATUS_NOTAVAILABLE] [14] 01 05 00 00 00 3c ff ff ff fe 3f c0 00 00") + kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decoded<R>(c.status, c.payload);
    EXPECT_TRUE(r->isValid());
    EXPECT_TRUE(r->getCalibrationEntries().empty());
    EXPECT_EQ(printed(*r), c.line);
    qdptest::expectEveryPrefixSafe<R>(c.status, c.payload);
  }
}

TEST(QDPResponseGetCalibrationData, PrintsWithTheCallersPrecision) {
  const auto r = decoded<R>(QDPSTATUS_OK, concat({{0x01}, kFirst}));
  qdptest::OddStream s;
  s.os.precision(1);
  r->print(s.os);
  s.expectUnchanged();
  EXPECT_EQ(s.os.precision(), 1);
  EXPECT_EQ(s.os.str(), okLine(kName, concat({{0x01}, kFirst})) + " [5,1970-01-01 00:01:00,-2,1.5]");
}

}  // namespace

}  // namespace qdp_response_get_calibration_data_test
