/*
 * Streams message identifiers, status codes, error codes and calibration modes into text and
 * compares the results with exact strings. Each value goes into a fresh OddStream, which is
 * checked with expectUnchanged after the write and before its text is read.
 */
#include "protocol/QDPNames.h"

#include <gtest/gtest.h>

#include <sstream>

#include "ProtocolTestSupport.h"

namespace {

using qdptest::OddStream;
using Id = QDPMessageBase::qdpMsgID_t;

// The cast lets numbers without an enumerator, such as 0x1234, reach the operator.
std::string idText(uint32_t id) {
  OddStream s;
  s.os << static_cast<Id>(id);
  s.expectUnchanged();
  return s.os.str();
}

// 0x5C has a name that merely resembles the number form. The real fallback prints lower-case
// digits without padding, so 0xA7 gives 0xa7.
TEST(QDPNames, IdentifiersByNameEmptyNameOrNumberForm) {
  const struct {
    uint32_t id;
    const char* text;
  } cases[] = {
      {0x00, "QDPID_UNDEFINED"},
      {0x05, "QDPID_GETTIME"},
      {0x3B, "QDPID_SET_OR_GET_EVENT_CURRENT_INDEX"},
      {0x5C, "QDPID_0x5C"},
      {0x90, "QDPID_COPYSDB"},
      {0xA6, "QDPID_SET_WUL"},
      {0xFF, "QDPID_STATUS"},
      // Slots with an empty name write nothing at all.
      {0x91, ""},
      {0x97, ""},
      {0x9F, ""},
      {0xA4, ""},
      // Slots without a name, and everything past the table.
      {0x10, "<unknown: 0x10>"},
      {0x48, "<unknown: 0x48>"},
      {0x76, "<unknown: 0x76>"},
      {0xA7, "<unknown: 0xa7>"},
      {0xFE, "<unknown: 0xfe>"},
      {0x1234, "<unknown: 0x1234>"},
  };
  for (const auto& c : cases) EXPECT_EQ(idText(c.id), c.text) << std::hex << c.id;
}

TEST(QDPNames, StatusErrorCodeAndCalibrationMode) {
  auto text = [](auto value) {
    OddStream s;
    s.os << value;
    s.expectUnchanged();
    return s.os.str();
  };
  EXPECT_EQ(text(QDPSTATUS_OK), "QDPSTATUS_OK");
  EXPECT_EQ(text(QDPSTATUS_NOTAVAILABLE), "QDPSTATUS_NOTAVAILABLE");
  EXPECT_EQ(text(static_cast<QDPStatus>(4)), "<unknown: 0x4>");
  EXPECT_EQ(text(static_cast<QDPStatus>(0xFF)), "<unknown: 0xff>");
  EXPECT_EQ(text(ERR_NO), "ERR_NO");
  EXPECT_EQ(text(ERR_FILE_NOT_FOUND), "ERR_FILE_NOT_FOUND");
  EXPECT_EQ(text(static_cast<QDPErrorCode>(13)), "<unknown: 0xd>");
  EXPECT_EQ(text(QDP_CALIBRATION_SAVE), "save");
  // The calibration mode falls back to a plain word, so the number 3 is lost, whereas status 4
  // keeps its value as 0x4.
  EXPECT_EQ(text(static_cast<QDPCalibrationMode>(3)), "unknown");
}

}  // namespace
