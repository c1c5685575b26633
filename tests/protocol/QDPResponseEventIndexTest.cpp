#include <gtest/gtest.h>

#include <string>

#include "HandWrittenResponseTestSupport.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPResponseGetEventIndex.h"
#include "protocol/QDPResponseSetEventIndex.h"

namespace {

using qdptest::Bytes;
using qdptest::decoded;
using qdptest::okLine;
using qdptest::printed;
using qdptest::statusLine;

struct EventIndexCase {
  const char* name;
  uint8_t status;
  Bytes payload;
  bool valid;
  uint8_t type;
  uint32_t index;
  std::string part;  // after the common line up to the status part
};

// Both answers share payload and text; each keeps its own identifier.
const EventIndexCase kCases[] = {
    {"marker index", QDPSTATUS_OK, {0x03, 0x00, 0x00, 0x00, 0x2A}, true, 3, 42, "[eventId=MARKER] [index=42] "},
    {"largest index, trailing byte", QDPSTATUS_OK, {0x21, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, true, 33, 4294967295u,
     "[eventId=MARKERNUM_SET] [index=4294967295] "},
    {"unnamed event type", QDPSTATUS_OK, {0xFF, 0x00, 0x00, 0x01, 0x00}, true, 255, 256,
     "[eventId=INVALID] [index=256] "},
    {"four bytes give the type only", QDPSTATUS_OK, {0x03, 0x00, 0x00, 0x00}, false, 3, 0,
     "[eventId=MARKER] [index=0] "},
    {"nothing", QDPSTATUS_OK, {}, false, 0, 0, "[eventId=NOT_SET] [index=0] "},
    {"error", QDPSTATUS_ERROR, {0x04, 0x00, 0x00, 0x00, 0x2A}, true, 0, 0, "QDPSTATUS_ERROR] [ERR_PARAMETER_NOT_AVAILABLE] [] 00 00 2a"},
    {"progress", QDPSTATUS_PROGRESS, {0x03, 0x00, 0x00, 0x00, 0x2A}, true, 0, 0, "QDPSTATUS_PROGRESS] [ 3%] [] 00 00 2a"},
};

template <typename R>
void expectCases(const char* requestName) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto r = decoded<R>(c.status, c.payload);
    EXPECT_EQ(r->isValid(), c.valid);
    EXPECT_EQ(r->getValue1(), c.type);
    EXPECT_EQ(r->getValue2(), c.index);
    EXPECT_EQ(r->getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(*r), c.status == QDPSTATUS_OK ? okLine(requestName, c.payload) + c.part
                                                     : statusLine(requestName, c.part));
    qdptest::expectEveryPrefixSafe<R>(c.status, c.payload);
  }
}

TEST(QDPResponseGetEventIndex, DecodesAndPrints) { expectCases<QDPResponseGetEventIndex>("QDPID_GET_EVENT_INDEX"); }

TEST(QDPResponseSetEventIndex, DecodesAndPrints) { expectCases<QDPResponseSetEventIndex>("QDPID_SET_EVENT_INDEX"); }

}  // namespace
