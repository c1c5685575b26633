#include "protocol/QDPResponseGetConfigValue.h"

#include <gtest/gtest.h>

#include <string>

#include "HandWrittenResponseTestSupport.h"
#include "protocol/QDPNames.h"

namespace qdp_response_get_config_value_test {

namespace {

using qdptest::Bytes;
using qdptest::decoded;
using qdptest::okLine;
using qdptest::printed;
using qdptest::statusLine;
using R = QDPResponseGetConfigValue;

const char* const kName = "QDPID_GET_CONFIG_VALUE";

TEST(QDPResponseGetConfigValue, DecodesAndPrints) {
  const Bytes example{0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0x03, 0xE8};
  const Bytes largest(16, 0xFF);
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    bool valid;
    uint64_t type;
    uint64_t value;
    std::string line;
  } cases[] = {
      {"type 3, value 1000", QDPSTATUS_OK, example, true, 3, 1000,
       okLine(kName, example) + "[config type=3] [config value=1000] "},
      {"largest values", QDPSTATUS_OK, largest, true, UINT64_MAX, UINT64_MAX,
       okLine(kName, largest) + "[config type=18446744073709551615] [config value=18446744073709551615] "},
      {"eight bytes give the type only", QDPSTATUS_OK, Bytes(example.begin(), example.begin() + 8), false, 3, 0,
       okLine(kName, Bytes(example.begin(), example.begin() + 8)) + "[config type=3] [config value=0] "},
      {"fifteen bytes", QDPSTATUS_OK, Bytes(example.begin(), example.end() - 1), false, 3, 0,
       okLine(kName, Bytes(example.begin(), example.end() - 1)) + "[config type=3] [config value=0] "},
      {"seven bytes", QDPSTATUS_OK, Bytes(7, 0x01), false, 0, 0,
       okLine(kName, Bytes(7, 0x01)) + "[config type=0] [config value=0] "},
      {"error", QDPSTATUS_ERROR, {0x03, 0x02, 'n', 'o'}, true, 0, 0,
       statusLine(kName, "QDPSTATUS_ERROR] [ERR_PARAMETER_INVALID] [no] ")},
      {"not available", QDPSTATUS_NOTAVAILABLE, example, true, 0, 0,
       statusLine(kName, "QDPSTATUS_NOTAVAILABLE] [16] 00 00 00 00 00 00 00 03 00 00 00 00 00 00 03 e8")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decoded<R>(c.status, c.payload);
    EXPECT_EQ(r->isValid(), c.valid);
    EXPECT_EQ(r->getValue1(), c.type);
    EXPECT_EQ(r->getValue2(), c.value);
    EXPECT_EQ(r->getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(*r), c.line);
    qdptest::expectEveryPrefixSafe<R>(c.status, c.payload);
  }
}

}  // namespace

}  // namespace qdp_response_get_config_value_test
