#include "protocol/QDPResponseGetActiveFK.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "HandWrittenResponseTestSupport.h"
#include "protocol/QDPNames.h"

namespace {

using qdptest::Bytes;
using qdptest::decoded;
using qdptest::okLine;
using qdptest::printed;
using qdptest::statusLine;
using R = QDPResponseGetActiveFK;
using Key = R::functionKey_t;

const char* const kName = "QDPID_GET_ACTIVE_FK";

TEST(QDPResponseGetActiveFK, DecodesAndPrints) {
  const struct {
    const char* name;
    Bytes payload;
    bool valid;
    std::vector<Key> keys;
    std::string part;
  } cases[] = {
      {"one key", {0x01, 0x03, 0x00, 0x04, 'M', 'a', 'r', 'k'}, true, {{3, "Mark"}}, "[F3,Mark] "},
      {"a lone count of 0", {0x00}, false, {}, "[]"},
      {"nothing", {}, false, {}, "[]"},
      {"count 0 and a byte", {0x00, 0x00}, true, {}, "[]"},
      {"two keys, the second unnamed", {0x02, 0x01, 0x00, 0x01, 'a', 0xFF, 0x00, 0x00}, true, {{1, "a"}, {255, ""}},
       "[F1,a] [F255,] "},
      {"bytes after the last key", {0x01, 0x0C, 0x00, 0x01, 'z', 0xEE}, true, {{12, "z"}}, "[F12,z] "},
      {"ends after the number", {0x01, 0x03}, false, {}, "[]"},
      {"ends inside the name length", {0x01, 0x03, 0x00}, false, {}, "[]"},
      {"name longer than the rest", {0x01, 0x03, 0x00, 0x05, 'a'}, false, {}, "[]"},
      {"three announced, one present", {0x03, 0x02, 0x00, 0x01, 'b'}, false, {{2, "b"}}, "[F2,b] "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decoded<R>(QDPSTATUS_OK, c.payload);
    EXPECT_EQ(r->isValid(), c.valid);
    EXPECT_EQ(r->getFunctionKeys(), c.keys);
    EXPECT_EQ(r->getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(*r), okLine(kName, c.payload) + c.part);
    qdptest::expectEveryPrefixSafe<R>(QDPSTATUS_OK, c.payload);
  }
}

TEST(QDPResponseGetActiveFK, OtherStatusesKeepTheirPayloadUndecoded) {
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    std::string line;
  } cases[] = {
      {"error", QDPSTATUS_ERROR, {0x07, 0x04, 'b', 'u', 's', 'y', 0x01, 0xFF},
       statusLine(kName, "QDPSTATUS_ERROR] [ERR_BUSY] [busy] 01 ff")},
      {"error code alone", QDPSTATUS_ERROR, {0x01}, statusLine(kName, "QDPSTATUS_ERROR] [ERR_ID_NOT_AVAILABLE]")},
      {"progress", QDPSTATUS_PROGRESS, {0x64}, statusLine(kName, "QDPSTATUS_PROGRESS] [100%]")},
      {"unknown status", 6, {0x01, 0x03, 0x00, 0x00}, statusLine(kName, "<unknown: 0x6>] ")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decoded<R>(c.status, c.payload);
    EXPECT_TRUE(r->isValid());
    EXPECT_TRUE(r->getFunctionKeys().empty());
    EXPECT_EQ(r->getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(*r), c.line);
    qdptest::expectEveryPrefixSafe<R>(c.status, c.payload);
  }
}

TEST(QDPResponseGetActiveFK, EncodesWhatItDecodes) {
  auto built = decoded<R>(QDPSTATUS_OK, {});
  built->getFunctionKeys() = {{3, "Mark"}, {255, ""}};
  built->encodePayload();
  const Bytes bytes{0x02, 0x03, 0x00, 0x04, 'M', 'a', 'r', 'k', 0xFF, 0x00, 0x00};
  EXPECT_EQ(built->getPayloadBytes(), bytes);
  const auto again =
      createHandWrittenResponse(QDPMessageBase::QDPID_GET_ACTIVE_FK, QDPSTATUS_OK, bytes.data(), bytes.size());
  const auto* typed = dynamic_cast<const R*>(again.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_TRUE(typed->isValid());
  EXPECT_EQ(typed->getFunctionKeys(), built->getFunctionKeys());

  // Appended behind what is stored.
  auto received = decoded<R>(QDPSTATUS_OK, {0x00, 0x00});
  received->encodePayload();
  EXPECT_EQ(received->getPayloadBytes(), (Bytes{0x00, 0x00, 0x00}));
}

TEST(QDPResponseGetActiveFK, WhatTheFieldsCannotStateIsRefused) {
  auto r = decoded<R>(QDPSTATUS_OK, {0x00, 0x00});
  r->getFunctionKeys().assign(256, Key{1, "k"});
  EXPECT_THROW(r->encodePayload(), std::length_error);
  r->getFunctionKeys().assign(1, Key{1, std::string(65536, 'n')});
  EXPECT_THROW(r->encodePayload(), std::length_error);
  EXPECT_EQ(r->getPayloadBytes(), (Bytes{0x00, 0x00}));
}

}  // namespace
