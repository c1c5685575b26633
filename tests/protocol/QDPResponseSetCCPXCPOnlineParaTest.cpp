/*
 * Checks a response that carries a list of device configurations, each an active flag and two
 * texts. The payload is a count byte, then per entry an activity byte and two texts, each behind a
 * one-byte length. The list is decoded only under an OK status. Adding an entry writes the whole
 * payload anew from the list, and the later tests check the limits of that encoding: text length,
 * number of entries and payload size. A refused entry must leave the list as it was.
 */
#include "protocol/QDPResponseSetCCPXCPOnlinePara.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "HandWrittenResponseTestSupport.h"
#include "protocol/QDPNames.h"

namespace qdp_response_set_ccpxcp_online_para_test {

namespace {

using qdptest::Bytes;
using qdptest::decoded;
using qdptest::okLine;
using qdptest::printed;
using qdptest::serialized;
using qdptest::statusLine;
using R = QDPResponseSetCCPXCPOnlinePara;
using Config = R::deviceConfig_t;

const char* const kName = "QDPID_SET_CCPXCP_ONLINE_PARA";

// In the first case 01 announces one entry, 02 is a nonzero and thus active flag, and 01 A 01 B
// are the texts. An entry is taken only when both texts are complete: 01 01 01 a lacks the second
// length, so the list stays empty.
TEST(QDPResponseSetCCPXCPOnlinePara, DecodesAndPrints) {
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    // False when an OK payload lacks its count or ends before the announced entries do. Bytes left
    // over behind the last entry do not matter, and neither does the payload under other statuses.
    bool valid;
    std::vector<Config> configs;
    std::string line;
  } cases[] = {
      // Trailing bytes and a non-canonical activity byte stay in the payload as received.
      {"one entry with trailing bytes", QDPSTATUS_OK, {0x01, 0x02, 0x01, 'A', 0x01, 'B', 0xEE, 0xFF}, true,
       {{true, "A", "B"}}, okLine(kName, {0x01, 0x02, 0x01, 'A', 0x01, 'B', 0xEE, 0xFF}) + "[active, A, B] "},
      {"count 0 and further bytes", QDPSTATUS_OK, {0x00, 0x07, 0x08}, true, {}, okLine(kName, {0x00, 0x07, 0x08})},
      {"empty payload", QDPSTATUS_OK, {}, false, {}, okLine(kName, {})},
      {"two entries, the first not active",
       QDPSTATUS_OK,
       {0x02, 0x00, 0x01, 'x', 0x01, 'y', 0x05, 0x00, 0x02, 'p', 'q'},
       true,
       {{false, "x", "y"}, {true, "", "pq"}},
       okLine(kName, {0x02, 0x00, 0x01, 'x', 0x01, 'y', 0x05, 0x00, 0x02, 'p', 'q'}) +
           "[not active, x, y] [active, , pq] "},
      // A list that ends early keeps the complete entries and is invalid.
      {"fewer entries than announced", QDPSTATUS_OK, {0x02, 0x01, 0x01, 'a', 0x00}, false, {{true, "a", ""}},
       okLine(kName, {0x02, 0x01, 0x01, 'a', 0x00}) + "[active, a, ] "},
      {"text runs past the end", QDPSTATUS_OK, {0x01, 0x01, 0x05, 'a'}, false, {},
       okLine(kName, {0x01, 0x01, 0x05, 'a'})},
      {"second length missing", QDPSTATUS_OK, {0x01, 0x01, 0x01, 'a'}, false, {}, okLine(kName, {0x01, 0x01, 0x01, 'a'})},
      // Other statuses are not decoded; their payload is read by the status part.
      {"error", QDPSTATUS_ERROR, {0x02, 0x03, 'b', 'a', 'd'}, true, {},
       statusLine(kName, "QDPSTATUS_ERROR] [ERR_INVALID_LENGTH] [bad] ")},
      {"progress looking like a list", QDPSTATUS_PROGRESS, {0x01, 0x02, 0x01, 'A', 0x01, 'B'}, true, {},
       statusLine(kName, "QDPSTATUS_PROGRESS] [ 1%] [\x01" "A] 01 42")},
      {"not available", QDPSTATUS_NOTAVAILABLE, {}, true, {}, statusLine(kName, "QDPSTATUS_NOTAVAILABLE] ")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decoded<R>(c.status, c.payload);
    EXPECT_EQ(r->isValid(), c.valid);
    EXPECT_EQ(r->getRequestId(), QDPMessageBase::QDPID_SET_CCPXCP_ONLINE_PARA);
    EXPECT_EQ(r->getStatus(), c.status);
    EXPECT_EQ(r->getDeviceConfigs(), c.configs);
    EXPECT_EQ(r->getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(*r), c.line);
    qdptest::expectEveryPrefixSafe<R>(c.status, c.payload);
  }
}

TEST(QDPResponseSetCCPXCPOnlinePara, BuiltFromValuesDecodesToTheSameList) {
  // A decoded count of 0 serves as the empty list to start from.
  auto r = decoded<R>(QDPSTATUS_OK, {0x00});
  r->addDeviceConfig(true, "ecu1.xml", "meas.xml");
  // 255 is the longest text a one-byte length can state.
  r->addDeviceConfig(Config{false, "", std::string(255, 'z')});
  // The count of 2 and the first entry, then the flag, the empty text and the length FF of the
  // second entry. These are 23 bytes; with the 255 letters added below the payload has 278.
  Bytes expected{0x02, 0x01, 0x08, 'e', 'c', 'u', '1', '.', 'x', 'm', 'l', 0x08, 'm', 'e', 'a', 's', '.', 'x', 'm', 'l',
                 0x00, 0x00, 0xFF};
  expected.insert(expected.end(), 255, 'z');
  EXPECT_EQ(r->getPayloadBytes(), expected);
  // The response header takes 17 bytes, so the record has 295.
  EXPECT_EQ(serialized(*r).size(), 17 + expected.size());

  const auto again = createHandWrittenResponse(QDPMessageBase::QDPID_SET_CCPXCP_ONLINE_PARA, QDPSTATUS_OK,
                                               expected.data(), expected.size());
  const auto* typed = dynamic_cast<const R*>(again.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_TRUE(typed->isValid());
  EXPECT_EQ(typed->getDeviceConfigs(), r->getDeviceConfigs());

  // Adding to a decoded response re-encodes the whole list: the activity byte becomes 1.
  auto received = decoded<R>(QDPSTATUS_OK, {0x01, 0x07, 0x00, 0x00, 0xAA});
  // The re-encoding also loses the trailing 0xAA, since only what is in the list gets written, and
  // the count goes from 1 to 2.
  received->addDeviceConfig(false, "b", "");
  EXPECT_EQ(received->getPayloadBytes(), (Bytes{0x02, 0x01, 0x00, 0x00, 0x00, 0x01, 'b', 0x00}));
}

TEST(QDPResponseSetCCPXCPOnlinePara, WhatTheOneByteFieldsCannotStateIsRefused) {
  // The extra byte 0x42 acts as a marker: a refused entry that had already rewritten the payload
  // would have removed it.
  auto r = decoded<R>(QDPSTATUS_OK, {0x00, 0x42});
  EXPECT_THROW(r->addDeviceConfig(true, std::string(256, 'a'), ""), std::length_error);
  EXPECT_THROW(r->addDeviceConfig(true, "", std::string(256, 'a')), std::length_error);
  EXPECT_TRUE(r->getDeviceConfigs().empty());
  EXPECT_EQ(r->getPayloadBytes(), (Bytes{0x00, 0x42}));

  // Fills the list to 255 entries, the most the count byte can state.
  for (int i = 0; i < 255; ++i) r->addDeviceConfig(i % 2 == 0, "t", "u");
  const Bytes full = r->getPayloadBytes();
  EXPECT_EQ(full[0], 0xFF);
  EXPECT_THROW(r->addDeviceConfig(true, "t", "u"), std::length_error);
  EXPECT_EQ(r->getDeviceConfigs().size(), 255u);
  // The refused entry must be checked before list or payload is touched, or the two would disagree
  // afterwards.
  EXPECT_EQ(r->getPayloadBytes(), full);
}

TEST(QDPResponseSetCCPXCPOnlinePara, PayloadOverTheRecordLimitIsRefused) {
  auto r = decoded<R>(QDPSTATUS_OK, {0x00});
  const std::string text(255, 'q');
  size_t added = 0;
  // Each entry takes 513 bytes: the 128th would pass the record's 65520-byte payload limit.
  for (; added < 127; ++added) r->addDeviceConfig(true, text, text);
  // The count byte would still allow this entry; the size does not. 127 entries take 65152 bytes
  // with the count, and one more would make 65665.
  EXPECT_THROW(r->addDeviceConfig(true, text, text), std::length_error);
  EXPECT_EQ(r->getDeviceConfigs().size(), 127u);
  EXPECT_EQ(r->getPayloadSize(), 1u + 127u * 513u);
}

}  // namespace

}  // namespace qdp_response_set_ccpxcp_online_para_test
