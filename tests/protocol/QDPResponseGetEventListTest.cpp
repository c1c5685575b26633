#include "protocol/QDPResponseGetEventList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "HandWrittenResponseTestSupport.h"
#include "common/ClientLogHandler.h"
#include "protocol/QDPNames.h"
#include "support/LogCapture.h"

namespace qdp_response_get_event_list_test {

namespace {

using qdptest::Bytes;
using qdptest::decoded;
using qdptest::okLine;
using qdptest::printed;
using qdptest::statusLine;
using R = QDPResponseGetEventList;
using Event = R::event_t;

const char* const kName = "QDPID_GET_EVENT_LIST";

using testsupport::LogCapture;

// Event type, announced count and the event text with its 16-bit length.
Bytes eventList(uint8_t type, uint16_t announced, const std::string& text) {
  Bytes b{type, static_cast<uint8_t>(announced >> 8), static_cast<uint8_t>(announced),
          static_cast<uint8_t>(text.size() >> 8), static_cast<uint8_t>(text.size())};
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

TEST(QDPResponseGetEventList, DecodesAndPrints) {
  const struct {
    const char* name;
    Bytes payload;
    bool valid;
    uint8_t type;
    std::vector<Event> events;
    std::string part;
  } cases[] = {
      {"two events and a double blank", eventList(3, 2, "1000000;a;3;x  2000000;b;4;y"), true, 3,
       {{1000000, "a", 3, "x"}, {2000000, "b", 4, "y"}},
       "[MARKER] [1970-01-01 00:00:01;a;3;x] [1970-01-01 00:00:02;b;4;y] "},
      {"leading and trailing blanks", eventList(5, 1, " 1;i;2;c "), true, 5, {{1, "i", 2, "c"}},
       "[INFO] [1970-01-01 00:00:00;i;2;c] "},
      {"two fields", eventList(33, 1, "5;t"), true, 33, {{5, "t", 0, ""}}, "[MARKERNUM_SET] [1970-01-01 00:00:00;t;0;] "},
      {"one field", eventList(1, 1, "1700000000999999"), true, 1, {{1700000000999999, "", 0, ""}},
       "[STARTUP] [2023-11-14 22:13:20;;0;] "},
      {"fields after the fourth", eventList(3, 1, "7;a;8;b;c;d"), true, 3, {{7, "a", 8, "b"}},
       "[MARKER] [1970-01-01 00:00:00;a;8;b] "},
      {"no events", eventList(2, 0, ""), true, 2, {}, "[SHUTDOWN] "},
      {"an unnamed event type", eventList(25, 0, ""), true, 25, {}, "[INVALID] "},
      // Numbers are read locale-free from their leading digits; anything else reads as 0.
      {"numbers after white space and before letters", eventList(3, 1, "\t12ab;x;\r9z;y"), true, 3,
       {{12, "x", 9, "y"}}, "[MARKER] [1970-01-01 00:00:00;x;9;y] "},
      {"not numbers", eventList(3, 2, "x;a;-5;c +7;b;;d"), true, 3, {{0, "a", 0, "c"}, {0, "b", 0, "d"}},
       "[MARKER] [1970-01-01 00:00:00;a;0;c] [1970-01-01 00:00:00;b;0;d] "},
      {"numbers too large for their fields", eventList(3, 1, "18446744073709551616;a;4294967296;c"), true, 3,
       {{0, "a", 0, "c"}}, "[MARKER] [1970-01-01 00:00:00;a;0;c] "},
      {"largest numbers", eventList(3, 1, "18446744073709551615;a;4294967295;c"), true, 3,
       {{18446744073709551615u, "a", 4294967295u, "c"}}, "[MARKER] [586524-01-19 08:01:49;a;4294967295;c] "},
      {"bytes after the text", [] {
         Bytes b = eventList(3, 1, "1;a;2;c");
         b.push_back(0xEE);
         return b;
       }(),
       true, 3, {{1, "a", 2, "c"}}, "[MARKER] [1970-01-01 00:00:00;a;2;c] "},
      {"text longer than the rest", {0x03, 0x00, 0x01, 0x00, 0x09, '1', ';', 'a'}, false, 3, {}, "[MARKER] "},
      {"text length incomplete", {0x03, 0x00, 0x01, 0x00}, false, 3, {}, "[MARKER] "},
      {"count incomplete", {0x03, 0x00}, false, 3, {}, "[MARKER] "},
      {"nothing", {}, false, 0, {}, "[NOT_SET] "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decoded<R>(QDPSTATUS_OK, c.payload);
    EXPECT_EQ(r->isValid(), c.valid);
    EXPECT_EQ(r->getValue1(), c.type);
    EXPECT_EQ(r->getEvents(), c.events);
    EXPECT_EQ(r->getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(*r), okLine(kName, c.payload) + c.part);
    qdptest::expectEveryPrefixSafe<R>(QDPSTATUS_OK, c.payload);
  }
}

TEST(QDPResponseGetEventList, ACountMismatchIsLoggedAndTheEventsStay) {
  LogCapture log;
  const auto matching = decoded<R>(QDPSTATUS_OK, eventList(3, 2, "1000000;a;3;x  2000000;b;4;y"));
  EXPECT_TRUE(log.take().empty());

  const auto r = decoded<R>(QDPSTATUS_OK, eventList(3, 3, "1000000;a;3;x 2000000;b;4;y"));
  EXPECT_TRUE(r->isValid());
  EXPECT_EQ(r->getEvents().size(), 2u);
  const std::vector<std::string> lines = log.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[WARNING]["), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("MessageResponseGetEventList: num of events doesnot match: 3 != 2"), std::string::npos)
      << lines[0];
}

TEST(QDPResponseGetEventList, OtherStatusesKeepTheirPayloadUndecoded) {
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    std::string line;
  } cases[] = {
      {"error", QDPSTATUS_ERROR, {0x03, 0x01, 'x'}, statusLine(kName, "QDPSTATUS_ERROR] [ERR_PARAMETER_INVALID]")},
      {"error with text", QDPSTATUS_ERROR, {0x0B, 0x02, 'n', 'o'}, statusLine(kName, "QDPSTATUS_ERROR] [ERR_RETRY] [no] ")},
      {"progress", QDPSTATUS_PROGRESS, {0x03, 0x00}, statusLine(kName, "QDPSTATUS_PROGRESS] [ 3%]")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decoded<R>(c.status, c.payload);
    EXPECT_TRUE(r->isValid());
    EXPECT_EQ(r->getValue1(), 0);
    EXPECT_TRUE(r->getEvents().empty());
    EXPECT_EQ(printed(*r), c.line);
    qdptest::expectEveryPrefixSafe<R>(c.status, c.payload);
  }
}

TEST(QDPResponseGetEventList, EncodesWhatItDecodes) {
  const Bytes canonical = eventList(3, 2, "1000000;a;3;x 2000000;b;4;y");
  auto r = decoded<R>(QDPSTATUS_OK, eventList(3, 2, "  1000000;a;3;x  2000000;b;4;y "));
  r->encodePayload();
  EXPECT_EQ(r->getPayloadBytes(), canonical);
  const auto again =
      createHandWrittenResponse(QDPMessageBase::QDPID_GET_EVENT_LIST, QDPSTATUS_OK, canonical.data(), canonical.size());
  const auto* typed = dynamic_cast<const R*>(again.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->getEvents(), r->getEvents());

  // A comment with blanks or semicolons only stays decodable once sanitized.
  r->getEvents()[0].comment = "two words;more";
  r->sanitizeComments();
  EXPECT_EQ(r->getEvents()[0].comment, "two_words,more");
  r->encodePayload();
  EXPECT_EQ(r->getPayloadBytes(), eventList(3, 2, "1000000;a;3;two_words,more 2000000;b;4;y"));
  const auto sanitized = decoded<R>(QDPSTATUS_OK, r->getPayloadBytes());
  EXPECT_EQ(sanitized->getEvents(), r->getEvents());
}

TEST(QDPResponseGetEventList, WhatTheFieldsCannotStateIsRefused) {
  const Bytes received = eventList(3, 0, "");
  const struct {
    const char* name;
    std::vector<Event> events;
  } cases[] = {
      {"event text over 65535 bytes", {Event{1, std::string(65536, 't'), 2, ""}}},
      {"65536 events", std::vector<Event>(65536)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = decoded<R>(QDPSTATUS_OK, received);
    r->getEvents() = c.events;
    EXPECT_THROW(r->encodePayload(), std::length_error);
    EXPECT_EQ(r->getPayloadBytes(), received);
  }
}

}  // namespace

}  // namespace qdp_response_get_event_list_test
