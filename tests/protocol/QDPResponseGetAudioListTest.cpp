#include "protocol/QDPResponseGetAudioList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "HandWrittenResponseTestSupport.h"
#include "protocol/QDPNames.h"

namespace qdp_response_get_audio_list_test {

namespace {

using qdptest::Bytes;
using qdptest::concat;
using qdptest::decoded;
using qdptest::okLine;
using qdptest::printed;
using qdptest::statusLine;
using R = QDPResponseGetAudioList;
using Entry = R::audioInfo_t;

const char* const kName = "QDPID_GET_AUDIO_LIST";

// time1 0, time2 60, text1 "a.wav", text2 empty
const Bytes kWav = {0, 0, 0, 0, 0, 0, 0, 0x3C, 0x00, 0x05, 'a', '.', 'w', 'a', 'v', 0x00, 0x00};
// time1 4294967295, time2 1700000000, text1 "b", text2 "note"
const Bytes kLate = {0xFF, 0xFF, 0xFF, 0xFF, 0x65, 0x53, 0xF1, 0x00, 0x00, 0x01, 'b', 0x00, 0x04, 'n', 'o', 't', 'e'};

TEST(QDPResponseGetAudioList, DecodesAndPrints) {
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    bool valid;
    std::vector<Entry> entries;
    std::string part;  // after the common line; the common line is checked for OK only
  } cases[] = {
      {"empty list", QDPSTATUS_OK, {0x00, 0x00}, true, {}, "[]"},
      {"one byte", QDPSTATUS_OK, {0x00}, false, {}, "[]"},
      {"nothing", QDPSTATUS_OK, {}, false, {}, "[]"},
      {"one entry", QDPSTATUS_OK, concat({{0x00, 0x01}, kWav}), true, {{0, 60, "a.wav", ""}},
       "[a.wav,1970-01-01 00:00:00,1970-01-01 00:01:00,] "},
      {"two entries, the largest time", QDPSTATUS_OK, concat({{0x00, 0x02}, kWav, kLate}), true,
       {{0, 60, "a.wav", ""}, {0xFFFFFFFF, 1700000000, "b", "note"}},
       "[a.wav,1970-01-01 00:00:00,1970-01-01 00:01:00,] [b,2106-02-07 06:28:15,2023-11-14 22:13:20,note] "},
      {"bytes after the last entry", QDPSTATUS_OK, concat({{0x00, 0x01}, kWav, {0x99, 0x98}}), true,
       {{0, 60, "a.wav", ""}}, "[a.wav,1970-01-01 00:00:00,1970-01-01 00:01:00,] "},
      {"two announced, one present", QDPSTATUS_OK, concat({{0x00, 0x02}, kWav}), false, {{0, 60, "a.wav", ""}},
       "[a.wav,1970-01-01 00:00:00,1970-01-01 00:01:00,] "},
      {"text longer than the rest", QDPSTATUS_OK, {0x00, 0x01, 0, 0, 0, 1, 0, 0, 0, 2, 0x00, 0x09, 'a'}, false, {},
       "[]"},
      {"second text longer than the rest", QDPSTATUS_OK, {0x00, 0x01, 0, 0, 0, 1, 0, 0, 0, 2, 0x00, 0x00, 0x00, 0x02, 'a'},
       false, {}, "[]"},
      {"times alone", QDPSTATUS_OK, {0x00, 0x01, 0, 0, 0, 1, 0, 0, 0, 2}, false, {}, "[]"},
      {"count of 65535 with one entry", QDPSTATUS_OK, concat({{0xFF, 0xFF}, kWav}), false, {{0, 60, "a.wav", ""}},
       "[a.wav,1970-01-01 00:00:00,1970-01-01 00:01:00,] "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decoded<R>(c.status, c.payload);
    EXPECT_EQ(r->isValid(), c.valid);
    EXPECT_EQ(r->getAudioList(), c.entries);
    EXPECT_EQ(r->getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(*r), okLine(kName, c.payload) + c.part);
    qdptest::expectEveryPrefixSafe<R>(c.status, c.payload);
  }
}

TEST(QDPResponseGetAudioList, OtherStatusesKeepTheirPayloadUndecoded) {
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    std::string line;
  } cases[] = {
      {"error", QDPSTATUS_ERROR, {0x05, 0x02, 'n', 'o'}, statusLine(kName, "QDPSTATUS_ERROR] [ERR_DEVICE_MALFUNCTION] [no] ")},
      {"progress shaped like a list", QDPSTATUS_PROGRESS, {0x00, 0x01, 0x78, 0x00, 0x00, 0x00, 0x01, 0x00},
       statusLine(kName, "QDPSTATUS_PROGRESS] [ 0%] [x] 00 00 00 01 00")},
      {"not available", QDPSTATUS_NOTAVAILABLE, {0x00, 0x00}, statusLine(kName, "QDPSTATUS_NOTAVAILABLE] [2] 00 00")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decoded<R>(c.status, c.payload);
    EXPECT_TRUE(r->isValid());
    EXPECT_TRUE(r->getAudioList().empty());
    EXPECT_EQ(r->getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(*r), c.line);
    qdptest::expectEveryPrefixSafe<R>(c.status, c.payload);
  }
}

TEST(QDPResponseGetAudioList, EncodesWhatItDecodes) {
  auto built = decoded<R>(QDPSTATUS_OK, {});
  built->getAudioList() = {{0, 60, "a.wav", ""}, {0xFFFFFFFF, 1700000000, "b", "note"}};
  built->encodePayload();
  EXPECT_EQ(built->getPayloadBytes(), concat({{0x00, 0x02}, kWav, kLate}));

  const Bytes bytes = built->getPayloadBytes();
  const auto again = createHandWrittenResponse(QDPMessageBase::QDPID_GET_AUDIO_LIST, QDPSTATUS_OK, bytes.data(),
                                               bytes.size());
  const auto* typed = dynamic_cast<const R*>(again.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_TRUE(typed->isValid());
  EXPECT_EQ(typed->getAudioList(), built->getAudioList());

  // The encoding is appended behind what is stored: a decoded response then holds it twice.
  auto received = decoded<R>(QDPSTATUS_OK, concat({{0x00, 0x01}, kWav}));
  received->encodePayload();
  EXPECT_EQ(received->getPayloadBytes(), concat({{0x00, 0x01}, kWav, {0x00, 0x01}, kWav}));
}

TEST(QDPResponseGetAudioList, WhatTheFieldsCannotStateIsRefused) {
  auto r = decoded<R>(QDPSTATUS_OK, {0x00, 0x00});
  r->getAudioList().push_back({1, 2, std::string(65536, 'x'), ""});
  EXPECT_THROW(r->encodePayload(), std::length_error);
  EXPECT_EQ(r->getPayloadBytes(), (Bytes{0x00, 0x00}));

  r->getAudioList().assign(65536, Entry{});
  EXPECT_THROW(r->encodePayload(), std::length_error);
  EXPECT_EQ(r->getPayloadBytes(), (Bytes{0x00, 0x00}));

  // Within every field, but past the record's payload limit.
  r->getAudioList().assign(6000, Entry{0, 0, "0123456789", ""});
  EXPECT_THROW(r->encodePayload(), std::length_error);
  EXPECT_EQ(r->getPayloadBytes(), (Bytes{0x00, 0x00}));
}

}  // namespace

}  // namespace qdp_response_get_audio_list_test
