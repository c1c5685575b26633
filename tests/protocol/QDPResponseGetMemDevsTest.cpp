/*
 * Checks how a device table of connection and status bytes is decoded, printed and encoded. The
 * payload is a run of byte pairs, connection first, for MD_DISK, MD_CF, MD_USB, MD_NAS and MD_LSS
 * in that order. Bytes that are absent count as zero, and bytes behind the tenth stay in the
 * payload without reaching the table. One test feeds raw payloads to the decoder; the other starts
 * from a table and takes its bytes back through the factory.
 */
#include "protocol/QDPResponseGetMemDevs.h"

#include <gtest/gtest.h>

#include <string>

#include "HandWrittenResponseTestSupport.h"
#include "protocol/QDPNames.h"

namespace qdp_response_get_mem_devs_test {

namespace {

using qdptest::Bytes;
using qdptest::decoded;
using qdptest::okLine;
using qdptest::printed;
using qdptest::serialized;
using qdptest::statusLine;
using R = QDPResponseGetMemDevs;

const char* const kName = "QDPID_GET_MEMDEVS";

// The closing brackets and the trailing space belong to the expected text, so entries can be
// joined without a separator.
std::string entry(const char* device, const char* connection, const char* status) {
  return std::string("[") + device + ": [connection: " + connection + ", status: " + status + "]] ";
}
// Zero has a name in both enums, so an empty payload prints five connected devices with status OK,
// not blank or unknown entries.
const std::string kAllZero = entry("MD_DISK", "MDCONN_CONNECTED", "MDSTATUS_OK") +
                             entry("MD_CF", "MDCONN_CONNECTED", "MDSTATUS_OK") +
                             entry("MD_USB", "MDCONN_CONNECTED", "MDSTATUS_OK") +
                             entry("MD_NAS", "MDCONN_CONNECTED", "MDSTATUS_OK") +
                             entry("MD_LSS", "MDCONN_CONNECTED", "MDSTATUS_OK");

// An odd byte count splits the last pair: 01 02 03 gives {1, 2} and then {3, 0}. Values without a
// name must survive too: 0xFF is stored as 255 and printed as <unknown: 0xff>.
TEST(QDPResponseGetMemDevs, DecodesAndPrints) {
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    MemDevInfos table;
    std::string line;
  } cases[] = {
      {"first two devices", QDPSTATUS_OK, {0x00, 0x00, 0x01, 0x02}, {{{0, 0}, {1, 2}, {0, 0}, {0, 0}, {0, 0}}},
       okLine(kName, {0x00, 0x00, 0x01, 0x02}) + entry("MD_DISK", "MDCONN_CONNECTED", "MDSTATUS_OK") +
           entry("MD_CF", "MDCONN_ACTIVE", "MDSTATUS_REMOVED") + entry("MD_USB", "MDCONN_CONNECTED", "MDSTATUS_OK") +
           entry("MD_NAS", "MDCONN_CONNECTED", "MDSTATUS_OK") + entry("MD_LSS", "MDCONN_CONNECTED", "MDSTATUS_OK")},
      {"three bytes", QDPSTATUS_OK, {0x01, 0x02, 0x03}, {{{1, 2}, {3, 0}, {0, 0}, {0, 0}, {0, 0}}},
       okLine(kName, {0x01, 0x02, 0x03}) + entry("MD_DISK", "MDCONN_ACTIVE", "MDSTATUS_REMOVED") +
           entry("MD_CF", "MDCONN_RECORDING", "MDSTATUS_OK") + entry("MD_USB", "MDCONN_CONNECTED", "MDSTATUS_OK") +
           entry("MD_NAS", "MDCONN_CONNECTED", "MDSTATUS_OK") + entry("MD_LSS", "MDCONN_CONNECTED", "MDSTATUS_OK")},
      {"all ten and more, values without names",
       QDPSTATUS_OK,
       {0x07, 0x0A, 0x04, 0x09, 0x02, 0x08, 0x03, 0x05, 0xFF, 0x07, 0xAB},
       {{{7, 10}, {4, 9}, {2, 8}, {3, 5}, {255, 7}}},
       okLine(kName, {0x07, 0x0A, 0x04, 0x09, 0x02, 0x08, 0x03, 0x05, 0xFF, 0x07, 0xAB}) +
           entry("MD_DISK", "<unknown: 0x7>", "<unknown: 0xa>") +
           entry("MD_CF", "MDCONN_UNKNOWN", "MDSTATUS_UNREACHABLE") +
           entry("MD_USB", "MDCONN_DISCONNECTED", "MDSTATUS_FW_UPDATE_ERR") +
           entry("MD_NAS", "MDCONN_RECORDING", "MDSTATUS_MOUNT_ERR") +
           entry("MD_LSS", "<unknown: 0xff>", "MDSTATUS_UNKNOWN")},
      {"empty", QDPSTATUS_OK, {}, {}, okLine(kName, {}) + kAllZero},
      // The table is filled whatever the status; only an OK response prints it.
      {"error payload", QDPSTATUS_ERROR, {0x05, 0x02, 'n', 'o'}, {{{5, 2}, {'n', 'o'}, {0, 0}, {0, 0}, {0, 0}}},
       statusLine(kName, "QDPSTATUS_ERROR] [ERR_DEVICE_MALFUNCTION] [no] ")},
      {"progress payload", QDPSTATUS_PROGRESS, {0x0A}, {{{10, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
       statusLine(kName, "QDPSTATUS_PROGRESS] [10%]")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decoded<R>(c.status, c.payload);
    // No length is too short for this response; even the empty payload is expected to be valid,
    // with a zero table.
    EXPECT_TRUE(r->isValid());
    EXPECT_EQ(r->getMemDevs(), c.table);
    // The payload is compared apart from the table because it can hold more, such as the eleventh
    // byte 0xAB.
    EXPECT_EQ(r->getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(*r), c.line);
    qdptest::expectEveryPrefixSafe<R>(c.status, c.payload);
  }
}

TEST(QDPResponseGetMemDevs, BuiltFromATableDecodesToTheSameTable) {
  // Each device gets a different pair, so swapped bytes or shifted devices cannot cancel out in
  // the comparison.
  const MemDevInfos table{{{MDCONN_ACTIVE, MDSTATUS_OK},
                           {MDCONN_DISCONNECTED, MDSTATUS_REMOVED},
                           {MDCONN_RECORDING, MDSTATUS_FULL},
                           {MDCONN_UNKNOWN, MDSTATUS_UNREACHABLE},
                           {MDCONN_CONNECTED, MDSTATUS_READ_ONLY}}};
  const R built(table);
  EXPECT_EQ(built.getStatus(), QDPSTATUS_OK);
  EXPECT_TRUE(built.isValid());
  const Bytes bytes{0x01, 0x00, 0x02, 0x02, 0x03, 0x01, 0x04, 0x09, 0x00, 0x06};
  EXPECT_EQ(built.getPayloadBytes(), bytes);
  const Bytes record = serialized(built);
  // The payload starts at offset 17 of the record, so these are the last three header bytes,
  // directly before it.
  EXPECT_EQ(Bytes(record.begin() + 14, record.begin() + 17), (Bytes{0xFF, 0x19, 0x00}));

  // Decoding goes through the factory, which has to pick the concrete class from the request id;
  // the cast below yields null if it picked another one.
  const auto again =
      createHandWrittenResponse(QDPMessageBase::QDPID_GET_MEMDEVS, QDPSTATUS_OK, bytes.data(), bytes.size());
  const auto* typed = dynamic_cast<const R*>(again.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->getMemDevs(), table);
  EXPECT_EQ(printed(*typed), printed(built));
}

}  // namespace

}  // namespace qdp_response_get_mem_devs_test
