#include "protocol/QDPResponseGetErrorList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "HandWrittenResponseTestSupport.h"
#include "protocol/QDPNames.h"

namespace qdp_response_get_error_list_test {

namespace {

using qdptest::Bytes;
using qdptest::concat;
using qdptest::decoded;
using qdptest::okLine;
using qdptest::printed;
using qdptest::statusLine;
using R = QDPResponseGetErrorList;
using Item = R::errorItem_t;

const char* const kName = "QDPID_GET_ERRORLIST";

// errorNumber 258, active byte 0x02, infoByte 0x7F, first 999999 us, last 1700000000000000 us, "disk"
const Bytes kDisk = {0x00, 0x00, 0x01, 0x02, 0x02, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x42, 0x3F,
                     0x00, 0x06, 0x0A, 0x24, 0x18, 0x1E, 0x40, 0x00, 0x04, 'd', 'i', 's', 'k'};
const Item kDiskItem{258, true, 0x7F, 999999, 1700000000000000, "disk"};
const std::string kDiskText = "[258,active,first=1970-01-01 00:00:00,last=2023-11-14 22:13:20,disk] ";
// errorNumber 4294967295, not active, infoByte 0, first 0, last 1000000 us, no text
const Bytes kQuiet = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                      0x00, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x42, 0x40, 0x00};
const Item kQuietItem{4294967295u, false, 0, 0, 1000000, ""};
const std::string kQuietText = "[4294967295,not active,first=1970-01-01 00:00:00,last=1970-01-01 00:00:01,] ";

TEST(QDPResponseGetErrorList, DecodesAndPrints) {
  const struct {
    const char* name;
    Bytes payload;
    bool valid;
    uint16_t index;
    std::vector<Item> errors;
    std::string part;
  } cases[] = {
      {"no entries", {0x00, 0x05, 0x00, 0x00}, true, 5, {}, "[index=5] "},
      {"index alone", {0x00, 0x05}, false, 5, {}, "[index=5] "},
      {"index and half a count", {0x00, 0x05, 0x00}, false, 5, {}, "[index=5] "},
      {"half an index", {0x01}, false, 0, {}, "[index=0] "},
      {"nothing", {}, false, 0, {}, "[index=0] "},
      {"one entry", concat({{0xFF, 0xFF, 0x00, 0x01}, kDisk}), true, 65535, {kDiskItem}, "[index=65535] " + kDiskText},
      {"two entries and trailing bytes", concat({{0x00, 0x02, 0x00, 0x02}, kDisk, kQuiet, {0xAB}}), true, 2,
       {kDiskItem, kQuietItem}, "[index=2] " + kDiskText + kQuietText},
      {"two announced, one present", concat({{0x00, 0x02, 0x00, 0x02}, kQuiet}), false, 2, {kQuietItem},
       "[index=2] " + kQuietText},
      {"entry text past the end", concat({{0x00, 0x01, 0x00, 0x01}, Bytes(kDisk.begin(), kDisk.end() - 1)}), false, 1,
       {}, "[index=1] "},
      {"entry cut inside its fixed fields", {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x01}, false, 1, {}, "[index=1] "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decoded<R>(QDPSTATUS_OK, c.payload);
    EXPECT_EQ(r->isValid(), c.valid);
    EXPECT_EQ(r->getValue1(), c.index);
    EXPECT_EQ(r->getErrors(), c.errors);
    EXPECT_EQ(r->getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(*r), okLine(kName, c.payload) + c.part);
    qdptest::expectEveryPrefixSafe<R>(QDPSTATUS_OK, c.payload);
  }
}

TEST(QDPResponseGetErrorList, OtherStatusesKeepTheirPayloadUndecoded) {
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    std::string line;
  } cases[] = {
      {"error", QDPSTATUS_ERROR, {0x08, 0x02, 'n', 'o', 0x00}, statusLine(kName, "QDPSTATUS_ERROR] [ERR_PROCESSING] [no] 00")},
      {"progress", QDPSTATUS_PROGRESS, {0x0A, 0x01, 'x', 0x00, 0x05}, statusLine(kName, "QDPSTATUS_PROGRESS] [10%] [x] 00 05")},
      {"not available", QDPSTATUS_NOTAVAILABLE, {0x00, 0x05}, statusLine(kName, "QDPSTATUS_NOTAVAILABLE] [2] 00 05")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decoded<R>(c.status, c.payload);
    EXPECT_TRUE(r->isValid());
    EXPECT_EQ(r->getValue1(), 0);
    EXPECT_TRUE(r->getErrors().empty());
    EXPECT_EQ(r->getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(*r), c.line);
    qdptest::expectEveryPrefixSafe<R>(c.status, c.payload);
  }
}

TEST(QDPResponseGetErrorList, EncodesWhatItDecodes) {
  const Bytes received = concat({{0x00, 0x02, 0x00, 0x02}, kDisk, kQuiet, {0xAB}});
  auto r = decoded<R>(QDPSTATUS_OK, received);
  r->encodePayload();
  // The activity byte 0x02 is written as 1; the trailing byte is not part of the list.
  Bytes canonical = concat({{0x00, 0x02, 0x00, 0x02}, kDisk, kQuiet});
  canonical[4 + 4] = 0x01;
  EXPECT_EQ(r->getPayloadBytes(), canonical);

  const auto again =
      createHandWrittenResponse(QDPMessageBase::QDPID_GET_ERRORLIST, QDPSTATUS_OK, canonical.data(), canonical.size());
  const auto* typed = dynamic_cast<const R*>(again.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_TRUE(typed->isValid());
  EXPECT_EQ(typed->getValue1(), 2);
  EXPECT_EQ(typed->getErrors(), r->getErrors());
}

TEST(QDPResponseGetErrorList, WhatTheFieldsCannotStateIsRefused) {
  const Bytes received{0x00, 0x07, 0x00, 0x00};
  const struct {
    const char* name;
    std::vector<Item> errors;
  } cases[] = {
      {"text over 255 bytes", {Item{1, true, 0, 0, 0, std::string(256, 'e')}}},
      {"65536 entries", std::vector<Item>(65536)},
      {"payload over the record's limit", std::vector<Item>(2900, Item{1, true, 0, 0, 0, std::string(255, 'e')})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = decoded<R>(QDPSTATUS_OK, received);
    r->getErrors() = c.errors;
    EXPECT_THROW(r->encodePayload(), std::length_error);
    EXPECT_EQ(r->getPayloadBytes(), received);
  }
}

}  // namespace

}  // namespace qdp_response_get_error_list_test
