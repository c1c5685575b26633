/*
 * Checks a one-byte response whose bit 0 tells whether a tray is closed. The byte is decoded only
 * under an OK status; under the error and not-available statuses the value stays 0 and the payload
 * is merely kept.
 */
#include "protocol/QDPResponseGetNasStatus.h"

#include <gtest/gtest.h>

#include <string>

#include "HandWrittenResponseTestSupport.h"
#include "protocol/QDPNames.h"

namespace qdp_response_get_nas_status_test {

namespace {

using qdptest::Bytes;
using qdptest::decoded;
using qdptest::okLine;
using qdptest::printed;
using qdptest::statusLine;
using R = QDPResponseGetNasStatus;

const char* const kName = "QDPID_GET_NAS_STATUS";

TEST(QDPResponseGetNasStatus, DecodesAndPrints) {
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    // Only an OK response without its byte is invalid. It still prints the tray as open, because
    // the value falls back to 0.
    bool valid;
    // The whole byte is kept, not just the tray bit: 0xFF gives 255 and closed, 0x02 gives 2 and
    // open.
    uint8_t value;
    bool closed;
    std::string line;
  } cases[] = {
      {"closed", QDPSTATUS_OK, {0x03}, true, 3, true, okLine(kName, {0x03}) + "[tray closed]"},
      {"open", QDPSTATUS_OK, {0x02}, true, 2, false, okLine(kName, {0x02}) + "[tray open]"},
      {"only bit 0 counts", QDPSTATUS_OK, {0xFF, 0x00}, true, 255, true, okLine(kName, {0xFF, 0x00}) + "[tray closed]"},
      {"empty", QDPSTATUS_OK, {}, false, 0, false, okLine(kName, {}) + "[tray open]"},
      {"error", QDPSTATUS_ERROR, {0x01}, true, 0, false, statusLine(kName, "QDPSTATUS_ERROR] [ERR_ID_NOT_AVAILABLE]")},
      {"not available", QDPSTATUS_NOTAVAILABLE, {0x01}, true, 0, false,
       statusLine(kName, "QDPSTATUS_NOTAVAILABLE] [1] 01")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decoded<R>(c.status, c.payload);
    EXPECT_EQ(r->isValid(), c.valid);
    EXPECT_EQ(r->getValue1(), c.value);
    EXPECT_EQ(r->isTrayClosed(), c.closed);
    EXPECT_EQ(r->getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(*r), c.line);
    qdptest::expectEveryPrefixSafe<R>(c.status, c.payload);
  }
}

}  // namespace

}  // namespace qdp_response_get_nas_status_test
