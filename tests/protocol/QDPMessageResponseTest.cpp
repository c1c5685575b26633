#include "protocol/QDPMessageResponse.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "ClientLogCapture.h"
#include "ProtocolTestSupport.h"
#include "protocol/QDPNames.h"

namespace {

using qdptest::Bytes;
using qdptest::kZeroHeader;
using qdptest::printed;
using qdptest::serialized;
using Q = QDPMessageBase;

QDPMessageResponse response(uint32_t requestId, uint8_t status, const Bytes& payload) {
  return QDPMessageResponse(static_cast<Q::qdpMsgID_t>(requestId), status, payload.data(), payload.size());
}

TEST(QDPMessageResponse, RecordLayout) {
  const QDPMessageResponse ok = response(0x04, QDPSTATUS_OK, {});
  EXPECT_EQ(ok.getLength(), 15u);
  EXPECT_EQ(ok.getId(), Q::QDPID_STATUS);
  EXPECT_EQ(ok.getMessageId(), 0xF001);
  EXPECT_TRUE(ok.isValid());
  EXPECT_EQ(serialized(ok), (Bytes{0x00, 0x0F, 0xF0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x04, 0x00}));

  // Only the low byte of the request identifier goes on the wire; header word, time stamp and
  // payload as held.
  QDPMessageResponse wide = response(0x1A5, 0x07, {0xDE, 0xAD});
  wide.setFlagWord(0x0102);
  wide.setTimeStamp(16);
  EXPECT_EQ(serialized(wide, true), (Bytes{0x55, 0xAA, 0x00, 0x11, 0xF0, 0x01, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 16,
                                           0xFF, 0xA5, 0x07, 0xDE, 0xAD}));
  const std::unique_ptr<MessageBase> copy = wide.clone();
  const auto& copied = dynamic_cast<const QDPMessageResponse&>(*copy);
  EXPECT_EQ(copied.getRequestId(), 0x1A5u);
  EXPECT_EQ(copied.getStatus(), 0x07);
  EXPECT_EQ(serialized(copied, true), serialized(wide, true));
  EXPECT_FALSE(wide.equals(wide));

  // A short buffer gets nothing.
  Bytes buffer(18, 0xEE);
  uint8_t* cursor = buffer.data();
  EXPECT_EQ(wide.writeToByteArray(cursor, buffer.size(), false), 0u);
  EXPECT_EQ(cursor, buffer.data());
  EXPECT_EQ(buffer, Bytes(18, 0xEE));
}

TEST(QDPMessageResponse, StatusPayloadReaders) {
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    uint8_t errorCode;
    std::string errorText;
    int percent;  // -1: none
    std::string progressText;
    int value;  // -1: none
  } cases[] = {
      {"error with text", QDPSTATUS_ERROR, {0x05, 0x03, 'a', 'b', 'c'}, 5, "abc", -1, "", -1},
      {"error code alone", QDPSTATUS_ERROR, {0x05}, 5, "", -1, "", -1},
      {"error empty", QDPSTATUS_ERROR, {}, 0, "", -1, "", -1},
      {"error text cut to the bytes present", QDPSTATUS_ERROR, {0x06, 0x09, 'a', 'b'}, 6, "ab", -1, "", -1},
      {"progress text cut to the bytes present", QDPSTATUS_PROGRESS, {0x32, 0x09, 'a', 'b'}, 0, "", 50, "ab", -1},
      {"error code only for errors", QDPSTATUS_OK, {0x05, 0x01, 'a'}, 0, "", -1, "", -1},
      {"progress with value", QDPSTATUS_PROGRESS, {0x32, 0x04, 't', 'e', 's', 't', 0x00, 0x07}, 0, "", 50, "test", 7},
      {"progress without value", QDPSTATUS_PROGRESS, {0x32, 0x04, 't', 'e', 's', 't'}, 0, "", 50, "test", -1},
      {"progress one byte short of a value", QDPSTATUS_PROGRESS, {0x32, 0x01, 't', 0x00}, 0, "", 50, "t", -1},
      {"progress percent alone", QDPSTATUS_PROGRESS, {0x0A}, 0, "", 10, "", -1},
      {"progress empty", QDPSTATUS_PROGRESS, {}, 0, "", -1, "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QDPMessageResponse r = response(0x0D, c.status, c.payload);
    EXPECT_EQ(r.getErrorCode(), c.errorCode);
    EXPECT_EQ(r.getErrorText(), c.errorText);
    EXPECT_EQ(r.getProgressPercent().has_value(), c.percent >= 0);
    if (c.percent >= 0) {
      EXPECT_EQ(*r.getProgressPercent(), c.percent);
    }
    EXPECT_EQ(r.getProgressText(), c.progressText);
    EXPECT_EQ(r.getProgressValue().has_value(), c.value >= 0);
    if (c.value >= 0) {
      EXPECT_EQ(*r.getProgressValue(), c.value);
    }
  }
}

TEST(QDPMessageResponse, StatusPayloadBuilders) {
  QDPMessageResponse r = response(0x0D, QDPSTATUS_OK, {0x99});
  r.setProgress(10, "ab", 0x0102);
  EXPECT_EQ(r.getStatus(), QDPSTATUS_PROGRESS);
  EXPECT_EQ(r.getPayloadBytes(), (Bytes{0x0A, 0x02, 'a', 'b', 0x01, 0x02}));
  r.setProgress(20, "xy");
  EXPECT_EQ(r.getPayloadBytes(), (Bytes{0x14, 0x02, 'x', 'y'}));
  r.setProgress(30, nullptr, 4);
  EXPECT_EQ(r.getPayloadBytes(), (Bytes{0x1E}));
  r.setError(ERR_BUSY, "busy");
  EXPECT_EQ(r.getStatus(), QDPSTATUS_ERROR);
  EXPECT_EQ(r.getPayloadBytes(), (Bytes{0x07, 0x04, 'b', 'u', 's', 'y'}));
  const uint8_t block[] = {0xAB};
  r.setError(0x10C, block, sizeof block);
  EXPECT_EQ(r.getPayloadBytes(), (Bytes{0x0C, 0x01, 0xAB}));
  EXPECT_EQ(r.getLength(), 18u);

  // A text the length byte cannot state is refused and changes nothing.
  EXPECT_THROW(r.setProgress(1, std::string(256, 'a')), std::length_error);
  const Bytes big(256, 0x01);
  EXPECT_THROW(r.setError(1, big.data(), big.size()), std::length_error);
  EXPECT_EQ(r.getStatus(), QDPSTATUS_ERROR);
  EXPECT_EQ(r.getPayloadBytes(), (Bytes{0x0C, 0x01, 0xAB}));
}

TEST(QDPMessageResponse, ResponseLines) {
  const struct {
    const char* name;
    uint32_t requestId;
    uint8_t status;
    Bytes payload;
    std::string line;
  } cases[] = {
      {"ok", 0x04, QDPSTATUS_OK, {0x01, 0x0a}, "  QDPResponse | [QDPID_STATUS, QDPID_SETTIME, QDPSTATUS_OK] [2] 01 0a"},
      {"ok empty", 0x04, QDPSTATUS_OK, {}, "  QDPResponse | [QDPID_STATUS, QDPID_SETTIME, QDPSTATUS_OK] [0] "},
      {"progress", 0x0D, QDPSTATUS_PROGRESS, {0x05, 0x02, 'o', 'k', 0x00, 0x07},
       "  QDPResponse | [QDPID_STATUS, QDPID_GETLOGREPORT, QDPSTATUS_PROGRESS] [ 5%] [ok] 00 07"},
      {"progress empty", 0x0D, QDPSTATUS_PROGRESS, {},
       "  QDPResponse | [QDPID_STATUS, QDPID_GETLOGREPORT, QDPSTATUS_PROGRESS] [ ??%]"},
      {"error", 0x41, QDPSTATUS_ERROR, {0x0C, 0x02, 'n', 'o'},
       "  QDPResponse | [QDPID_STATUS, QDPID_GET_FILESIZE, QDPSTATUS_ERROR] [ERR_FILE_NOT_FOUND] [no] "},
      {"error unnamed code", 0x41, QDPSTATUS_ERROR, {0x0D},
       "  QDPResponse | [QDPID_STATUS, QDPID_GET_FILESIZE, QDPSTATUS_ERROR] [<unknown: 0xd>]"},
      {"not available", 0xA7, QDPSTATUS_NOTAVAILABLE, {0xff},
       "  QDPResponse | [QDPID_STATUS, <unknown: 0xa7>, QDPSTATUS_NOTAVAILABLE] [1] ff"},
      {"other status", 0x05, 9, {0x01}, "  QDPResponse | [QDPID_STATUS, QDPID_GETTIME, <unknown: 0x9>] "},
      // The password file and the key of a seed never reach a text line.
      {"password file", 0x4C, QDPSTATUS_OK, {0x01, 0x02, 'p', 'w'},
       "  QDPResponse | [QDPID_STATUS, QDPID_GET_PWFILE, QDPSTATUS_OK] [4] <hidden>"},
      {"key for seed", 0x2B, QDPSTATUS_OK, {0x02, 0xBE, 0xEF},
       "  QDPResponse | [QDPID_STATUS, QDPID_GET_KEY_FOR_SEED, QDPSTATUS_OK] [3] <hidden>"},
      // Nor do they under any other status: a logger may put them into a report's text or tail.
      {"password file in an error", 0x4C, QDPSTATUS_ERROR, {0x07, 0x04, 'p', 'a', 's', 's', 0xAB},
       "  QDPResponse | [QDPID_STATUS, QDPID_GET_PWFILE, QDPSTATUS_ERROR] [ERR_BUSY] [<hidden>] "},
      {"password file in a progress report", 0x4C, QDPSTATUS_PROGRESS, {0x2A, 0x04, 'p', 'a', 's', 's', 0x00, 0x07},
       "  QDPResponse | [QDPID_STATUS, QDPID_GET_PWFILE, QDPSTATUS_PROGRESS] [42%] [<hidden>] "},
      {"password file not available", 0x4C, QDPSTATUS_NOTAVAILABLE, {'p', 'w'},
       "  QDPResponse | [QDPID_STATUS, QDPID_GET_PWFILE, QDPSTATUS_NOTAVAILABLE] [2] <hidden>"},
      {"key for seed in an error", 0x2B, QDPSTATUS_ERROR, {0x05, 0x03, 'k', 'e', 'y', 0x09},
       "  QDPResponse | [QDPID_STATUS, QDPID_GET_KEY_FOR_SEED, QDPSTATUS_ERROR] [ERR_DEVICE_MALFUNCTION] [<hidden>] "},
      {"key for seed in a progress report", 0x2B, QDPSTATUS_PROGRESS, {0x64, 0x00, 0xBE, 0xEF},
       "  QDPResponse | [QDPID_STATUS, QDPID_GET_KEY_FOR_SEED, QDPSTATUS_PROGRESS] [100%] [<hidden>] "},
      {"key for seed error text past the payload", 0x2B, QDPSTATUS_ERROR, {0x05, 0x09, 'k', 'e'},
       "  QDPResponse | [QDPID_STATUS, QDPID_GET_KEY_FOR_SEED, QDPSTATUS_ERROR] [ERR_DEVICE_MALFUNCTION] [<hidden>] "},
      // The path of the password file goes back in the answer to setting it.
      {"password file set", 0x4D, QDPSTATUS_OK, {0x02, 'p', 'w'},
       "  QDPResponse | [QDPID_STATUS, QDPID_SET_PWFILE, QDPSTATUS_OK] [3] <hidden>"},
      {"password file set in an error", 0x4D, QDPSTATUS_ERROR, {0x07, 0x02, 'p', 'w'},
       "  QDPResponse | [QDPID_STATUS, QDPID_SET_PWFILE, QDPSTATUS_ERROR] [ERR_BUSY] [<hidden>] "},
      // Three bytes hold no text part to hide: the code alone, as for any identifier.
      {"key for seed error code and type", 0x2B, QDPSTATUS_ERROR, {0x05, 0x00, 0x04},
       "  QDPResponse | [QDPID_STATUS, QDPID_GET_KEY_FOR_SEED, QDPSTATUS_ERROR] [ERR_DEVICE_MALFUNCTION]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QDPMessageResponse r = response(c.requestId, c.status, c.payload);
    EXPECT_EQ(printed(r), kZeroHeader + c.line);
    // toString gives the message header alone.
    EXPECT_EQ(r.toString(), kZeroHeader);
  }
}

// The line shows an empty text where the length byte runs past the payload, and no bytes behind
// it; the request states still read the bytes that are there.
TEST(QDPMessageResponse, StatusTextPastThePayloadIsPrintedEmpty) {
  const struct {
    const char* name;
    uint32_t requestId;
    uint8_t status;
    Bytes payload;
    std::string line;
    std::string logged;
    std::string cutText;
  } cases[] = {
      {"error", 0x06, QDPSTATUS_ERROR, {0x07, 0xC8, 'b', 'u', 's', 'y', 0x01, 0x02, 0x03, 0x04},
       "  QDPResponse | [QDPID_STATUS, QDPID_FWUPDATE, QDPSTATUS_ERROR] [ERR_BUSY] [] ",
       "strStartPos(2) + strSize(200) <= data.size(10)", std::string("busy\x01\x02\x03\x04")},
      {"error one byte short", 0x41, QDPSTATUS_ERROR, {0x0C, 0x03, 'n', 'o'},
       "  QDPResponse | [QDPID_STATUS, QDPID_GET_FILESIZE, QDPSTATUS_ERROR] [ERR_FILE_NOT_FOUND] [] ",
       "strStartPos(2) + strSize(3) <= data.size(4)", "no"},
      {"progress", 0x0D, QDPSTATUS_PROGRESS, {0x2A, 0x05, 'c', 'o', 'p'},
       "  QDPResponse | [QDPID_STATUS, QDPID_GETLOGREPORT, QDPSTATUS_PROGRESS] [42%] [] ",
       "strStartPos(2) + strSize(5) <= data.size(5)", "cop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QDPMessageResponse r = response(c.requestId, c.status, c.payload);
    qdptest::ClientLogCapture log;
    EXPECT_EQ(printed(r), kZeroHeader + c.line);
    EXPECT_TRUE(qdptest::oneLineHolding(log.lines(), c.logged));
    EXPECT_EQ(c.status == QDPSTATUS_ERROR ? r.getErrorText() : r.getProgressText(), c.cutText);
    EXPECT_TRUE(log.lines().empty());
  }
}

TEST(QDPMessageBase, GetStringReadsLengthPrefixedTexts) {
  const QDPMessageResponse r = response(0x0C, QDPSTATUS_OK, {0x02, 'h', 'i', 0x00, 0x03, 'a', 'b', 'c', 0x05, 'x'});
  qdptest::ClientLogCapture log;
  EXPECT_EQ(r.getString(0, 1), "hi");
  EXPECT_EQ(r.getString(3, 2), "abc");
  EXPECT_EQ(r.getString(10, 1), "");   // no prefix there
  EXPECT_EQ(r.getString(9, 2), "");    // prefix incomplete
  EXPECT_EQ(r.getString(0, 3), "");    // no such prefix width
  EXPECT_TRUE(log.lines().empty());
  // A length that runs past the payload gives no text at all, and says so in the client log.
  EXPECT_EQ(r.getString(8, 1), "");
  EXPECT_TRUE(qdptest::oneLineHolding(log.lines(), "can't extract string, strStartPos(9) + strSize(5) <= data.size(10)"));
  EXPECT_EQ(r.getString(3, 2), "abc");
  EXPECT_EQ(r.getPayload(10), nullptr);
  ASSERT_NE(r.getPayload(9), nullptr);
  EXPECT_EQ(*r.getPayload(9), 'x');
  EXPECT_EQ(r.getName(), "NotSet");
}

}  // namespace
