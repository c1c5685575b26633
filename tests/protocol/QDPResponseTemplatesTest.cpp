/*
 * Checks the response classes generated from templates by request id and field types, along with
 * the factory that picks one for an id. The first test is a table over the factory: class,
 * validity, stored bytes, printed line and clone. The tests behind it build single instances
 * directly to look at numbers, texts, lists, truncated payloads and setters. The received payload
 * is kept and written back unchanged whatever was decoded; only setters replace it. Responses
 * carrying a log and a file name follow looser rules and have their own tests at the end.
 */
#include "protocol/QDPResponseTemplates.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "ProtocolTestSupport.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPResponseInstances.h"
#include "protocol/QDPResponseQRZLog.h"

namespace qdp_response_templates_test {

namespace {

using qdptest::Bytes;
using qdptest::kZeroHeader;
using qdptest::printed;
using qdptest::serialized;
using Q = QDPMessageBase;

// Turns a number into the enum type that the templates take as argument. It must be constexpr,
// because its result is used inside template argument lists.
constexpr Q::qdpMsgID_t I(uint32_t id) { return static_cast<Q::qdpMsgID_t>(id); }

template <typename R>
R make(uint8_t status, const Bytes& payload) {
  // Builds the named class directly, without the factory, so a test can pair an id with field
  // types of its own choice.
  return R(status, payload.data(), payload.size());
}

// The record bytes behind the 17-byte response header.
Bytes writtenPayload(const MessageBase& message) {
  // Skips the header by position, so the record must have at least 17 bytes.
  const Bytes record = serialized(message);
  return Bytes(record.begin() + 17, record.end());
}

// The start that the expected lines share; the table entries continue with the request name.
const std::string kLine = kZeroHeader + "  QDPResponse | [QDPID_STATUS, ";

// Every instance the table builds: class, valid flag and text line (the decoded fields show in
// the line behind the common part).
TEST(QDPResponseTemplates, DecodeAndTextLines) {
  // The cases follow one pattern. Under OK the line shows the payload length and a hex dump, then
  // the decoded fields. Under an error it shows code and text instead, and fields are usually left
  // out. The class with three values is an exception: it prints [0] [0] [0] behind the error,
  // since nothing was decoded.
  const struct {
    const char* name;
    // The factory chooses the class by this id, and the id also selects the wording: byte 01
    // prints as logs for 0x1A but as enable for 0x8B.
    uint32_t id;
    uint8_t status;
    Bytes payload;
    // std::type_index wraps a type_info so that it can be stored in the table and compared. The id
    // is a template argument, so a class with the right fields but another id does not match.
    std::type_index type;
    // Under OK each class needs its required fields complete. Under an error, progress or
    // not-available status a payload without them is valid, as in the refused time request that
    // has four bytes instead of eight.
    bool valid;
    // Fields that could not be read print with their default value, so a time cut to two bytes
    // shows as 0 and 1970-01-01. For the password file neither the bytes nor the text may appear,
    // just the length and <hidden>.
    std::string line;  // behind "QDPID_STATUS, "
  } cases[] = {
      {"no fields", 0x04, QDPSTATUS_OK, {}, typeid(SimpleMessageResponse<I(0x04)>), true,
       "QDPID_SETTIME, QDPSTATUS_OK] [0] "},
      {"no fields keep an error payload", 0x04, QDPSTATUS_ERROR, {0x05, 0x00}, typeid(SimpleMessageResponse<I(0x04)>),
       true, "QDPID_SETTIME, QDPSTATUS_ERROR] [ERR_DEVICE_MALFUNCTION]"},
      {"one byte", 0x14, QDPSTATUS_OK, {0x05}, typeid(Simple1MessageResponse<I(0x14), uint8_t>), true,
       "QDPID_GET_ERRORNUMBER, QDPSTATUS_OK] [1] 05[5]"},
      {"one byte missing", 0x14, QDPSTATUS_OK, {}, typeid(Simple1MessageResponse<I(0x14), uint8_t>), false,
       "QDPID_GET_ERRORNUMBER, QDPSTATUS_OK] [0] [0]"},
      {"status without a name", 0x14, 4, {0x05}, typeid(Simple1MessageResponse<I(0x14), uint8_t>), true,
       "QDPID_GET_ERRORNUMBER, <unknown: 0x4>] "},
      {"not available, empty", 0x14, QDPSTATUS_NOTAVAILABLE, {}, typeid(Simple1MessageResponse<I(0x14), uint8_t>),
       true, "QDPID_GET_ERRORNUMBER, QDPSTATUS_NOTAVAILABLE] "},
      {"time", 0x05, QDPSTATUS_OK, {0, 0, 0, 0, 0x65, 0x53, 0xF1, 0x00},
       typeid(Simple1MessageResponse<I(0x05), uint64_t>), true,
       "QDPID_GETTIME, QDPSTATUS_OK] [8] 00 00 00 00 65 53 f1 00[1700000000 = 2023-11-14 22:13:20] "},
      {"time without a date", 0x05, QDPSTATUS_OK, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       typeid(Simple1MessageResponse<I(0x05), uint64_t>), true,
       "QDPID_GETTIME, QDPSTATUS_OK] [8] ff ff ff ff ff ff ff ff[18446744073709551615 = <no date>] "},
      {"time refused", 0x05, QDPSTATUS_ERROR, {0x03, 0x02, 'n', 'o'}, typeid(Simple1MessageResponse<I(0x05), uint64_t>),
       true, "QDPID_GETTIME, QDPSTATUS_ERROR] [ERR_PARAMETER_INVALID] [no] "},
      {"time short", 0x05, QDPSTATUS_OK, {0x00, 0x01}, typeid(Simple1MessageResponse<I(0x05), uint64_t>), false,
       "QDPID_GETTIME, QDPSTATUS_OK] [2] 00 01[0 = 1970-01-01 00:00:00] "},
      {"logger status", 0x17, QDPSTATUS_OK, {0x02}, typeid(Simple1MessageResponse<I(0x17), uint8_t>), true,
       "QDPID_GET_LOGGERSTATUS, QDPSTATUS_OK] [1] 02[NoSync]"},
      {"logger status without a name", 0x17, QDPSTATUS_OK, {0x09}, typeid(Simple1MessageResponse<I(0x17), uint8_t>),
       true, "QDPID_GET_LOGGERSTATUS, QDPSTATUS_OK] [1] 09[<unknown: 0x9>]"},
      {"data selection", 0x1A, QDPSTATUS_OK, {0x01}, typeid(Simple1MessageResponse<I(0x1A), uint8_t>), true,
       "QDPID_SET_ACTIVEMEMDEV, QDPSTATUS_OK] [1] 01[logs]"},
      {"data selection unknown", 0x22, QDPSTATUS_OK, {0x03}, typeid(Simple1MessageResponse<I(0x22), uint8_t>), true,
       "QDPID_MEMDEV_FORMAT, QDPSTATUS_OK] [1] 03[unknown]"},
      {"unmounted device", 0x23, QDPSTATUS_OK, {0x02}, typeid(Simple1MessageResponse<I(0x23), uint8_t>), true,
       "QDPID_MEMDEV_UNMOUNT, QDPSTATUS_OK] [1] 02[USB]"},
      {"flag false", 0x38, QDPSTATUS_OK, {0x00}, typeid(Simple1MessageResponse<I(0x38), uint8_t>), true,
       "QDPID_GET_ERROR_ACTIVE_STATE, QDPSTATUS_OK] [1] 00[false]"},
      {"flag true", 0x3A, QDPSTATUS_OK, {0x05}, typeid(Simple1MessageResponse<I(0x3A), uint8_t>), true,
       "QDPID_UPDATE_SUMMARY, QDPSTATUS_OK] [1] 05[true]"},
      {"file size", 0x41, QDPSTATUS_OK, {0x00, 0x00, 0x04, 0x00}, typeid(Simple1MessageResponse<I(0x41), uint32_t>),
       true, "QDPID_GET_FILESIZE, QDPSTATUS_OK] [4] 00 00 04 00[1024 Bytes] "},
      {"signed offset", 0x59, QDPSTATUS_OK, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x06},
       typeid(Simple1MessageResponse<I(0x59), int64_t>), true,
       "QDPID_GET_QLX_TIMEOFFSET, QDPSTATUS_OK] [8] ff ff ff ff ff ff ff 06[-250 \xC2\xB5s]"},
      {"calibration mode", 0x8B, QDPSTATUS_OK, {0x01}, typeid(Simple1MessageResponse<I(0x8B), uint8_t>), true,
       "QDPID_GET_CALIBRATION_MODE, QDPSTATUS_OK] [1] 01[enable]"},
      {"calibration mode unknown", 0x8C, QDPSTATUS_OK, {0x07}, typeid(Simple1MessageResponse<I(0x8C), uint8_t>), true,
       "QDPID_SET_CALIBRATION_MODE, QDPSTATUS_OK] [1] 07[unknown]"},
      {"device status", 0x1C, QDPSTATUS_OK, {0x01, 0xFF}, typeid(Simple2MessageResponse<I(0x1C), uint8_t, uint8_t>),
       true, "QDPID_GET_STATUSMEMDEV, QDPSTATUS_OK] [2] 01 ff[CF] [write error]"},
      {"device status unknown", 0x1C, QDPSTATUS_OK, {0x07, 0x04},
       typeid(Simple2MessageResponse<I(0x1C), uint8_t, uint8_t>), true,
       "QDPID_GET_STATUSMEMDEV, QDPSTATUS_OK] [2] 07 04[unknown] [unknown]"},
      {"copy range", 0x20, QDPSTATUS_OK, {0x00, 0x03}, typeid(Simple2MessageResponse<I(0x20), uint8_t, uint8_t>), true,
       "QDPID_MEMDEV_COPY, QDPSTATUS_OK] [2] 00 03[HD] [60min]"},
      {"second value missing", 0x20, QDPSTATUS_OK, {0x02}, typeid(Simple2MessageResponse<I(0x20), uint8_t, uint8_t>),
       false, "QDPID_MEMDEV_COPY, QDPSTATUS_OK] [1] 02[USB] [all]"},
      {"two values", 0x83, QDPSTATUS_OK, {0x01, 0x02}, typeid(Simple2MessageResponse<I(0x83), uint8_t, uint8_t>), true,
       "QDPID_GET_DEVICE_CODE, QDPSTATUS_OK] [2] 01 02[1] [2]"},
      {"jumbo frames", 0x9B, QDPSTATUS_OK, {0x00, 0x00, 0x00, 0x01},
       typeid(Simple2MessageResponse<I(0x9B), uint16_t, uint16_t>), true,
       "QDPID_LSS_GET_STATUS, QDPSTATUS_OK] [4] 00 00 00 01[jumbo frames] [SFP1=set,SFP2=not set]"},
      {"logic IP", 0x9A, QDPSTATUS_OK, {0x00, 0x01, 0x00, 0x00},
       typeid(Simple2MessageResponse<I(0x9A), uint16_t, uint16_t>), true,
       "QDPID_LSS_SET_COMMAND, QDPSTATUS_OK] [4] 00 01 00 00[logic IP] [non-terminal IP address]"},
      {"speed", 0x9B, QDPSTATUS_OK, {0x00, 0x02, 0x00, 0x01},
       typeid(Simple2MessageResponse<I(0x9B), uint16_t, uint16_t>), true,
       "QDPID_LSS_GET_STATUS, QDPSTATUS_OK] [4] 00 02 00 01[speed] [10 Gb/s]"},
      {"LSS command unknown", 0x9A, QDPSTATUS_OK, {0x00, 0x03, 0x00, 0x00},
       typeid(Simple2MessageResponse<I(0x9A), uint16_t, uint16_t>), true,
       "QDPID_LSS_SET_COMMAND, QDPSTATUS_OK] [4] 00 03 00 00[unknown]"},
      {"three values", 0x3B, QDPSTATUS_OK, {0x01, 0x02, 0x03},
       typeid(Simple3MessageResponse<I(0x3B), uint8_t, uint8_t, uint8_t>), true,
       "QDPID_SET_OR_GET_EVENT_CURRENT_INDEX, QDPSTATUS_OK] [3] 01 02 03[1] [2] [3]"},
      {"three values whatever the status", 0x3B, QDPSTATUS_ERROR, {0x07, 0x00},
       typeid(Simple3MessageResponse<I(0x3B), uint8_t, uint8_t, uint8_t>), true,
       "QDPID_SET_OR_GET_EVENT_CURRENT_INDEX, QDPSTATUS_ERROR] [ERR_BUSY][0] [0] [0]"},
      {"third value missing", 0x3B, QDPSTATUS_OK, {0x01, 0x02},
       typeid(Simple3MessageResponse<I(0x3B), uint8_t, uint8_t, uint8_t>), false,
       "QDPID_SET_OR_GET_EVENT_CURRENT_INDEX, QDPSTATUS_OK] [2] 01 02[1] [2] [0]"},
      {"log report", 0x0D, QDPSTATUS_OK, {0x01, 0x02, 'o', 'k'},
       typeid(Simple2SMessageResponse<I(0x0D), uint8_t, 1>), true,
       "QDPID_GETLOGREPORT, QDPSTATUS_OK] [4] 01 02 6f 6b[LOGS] [ok]"},
      {"log report progress", 0x0D, QDPSTATUS_PROGRESS, {0x2A, 0x07, 'c', 'o', 'p', 'y', 'i', 'n', 'g'},
       typeid(Simple2SMessageResponse<I(0x0D), uint8_t, 1>), true,
       "QDPID_GETLOGREPORT, QDPSTATUS_PROGRESS] [42%] [copying] "},
      {"verified", 0x0F, QDPSTATUS_OK, {0x01, 0x00, 0x02, 'A', 'B'},
       typeid(Simple2SMessageResponse<I(0x0F), uint8_t, 2>), true,
       "QDPID_FWUPDATE_VERIFY, QDPSTATUS_OK] [5] 01 00 02 41 42[OK] [AB]"},
      {"verify text cut", 0x0F, QDPSTATUS_OK, {0x01, 0x00, 0x05, 'A', 'B'},
       typeid(Simple2SMessageResponse<I(0x0F), uint8_t, 2>), false,
       "QDPID_FWUPDATE_VERIFY, QDPSTATUS_OK] [5] 01 00 05 41 42[OK] []"},
      {"database not checked", 0x33, QDPSTATUS_OK, {0x00, 0x00, 0x00},
       typeid(Simple2SMessageResponse<I(0x33), uint8_t, 2>), true,
       "QDPID_CHECK_RDB, QDPSTATUS_OK] [3] 00 00 00[NOK] []"},
      // The password file stays out of the line, hex dump included.
      {"password file", 0x4C, QDPSTATUS_OK, {0x01, 0x02, 'p', 'w'},
       typeid(Simple2SMessageResponse<I(0x4C), uint8_t, 1>), true,
       "QDPID_GET_PWFILE, QDPSTATUS_OK] [4] <hidden>[OK] [<hidden>]"},
      {"no password file", 0x4C, QDPSTATUS_OK, {0x00, 0x00}, typeid(Simple2SMessageResponse<I(0x4C), uint8_t, 1>),
       true, "QDPID_GET_PWFILE, QDPSTATUS_OK] [2] <hidden>[not found] [<hidden>]"},
      {"value list", 0x5B, QDPSTATUS_OK, {0x00, 0x03, 0x01, 0x02, 0x03},
       typeid(SimpleVectorMessageResponse<I(0x5B), uint8_t>), true,
       "QDPID_GET_NOTIFICATION_CONFIG, QDPSTATUS_OK] [5] 00 03 01 02 03[1,2,3]"},
      {"value list empty", 0x5B, QDPSTATUS_OK, {0x00, 0x00}, typeid(SimpleVectorMessageResponse<I(0x5B), uint8_t>),
       true, "QDPID_GET_NOTIFICATION_CONFIG, QDPSTATUS_OK] [2] 00 00[]"},
      {"value list without count", 0x5B, QDPSTATUS_OK, {0x05}, typeid(SimpleVectorMessageResponse<I(0x5B), uint8_t>),
       false, "QDPID_GET_NOTIFICATION_CONFIG, QDPSTATUS_OK] [1] 05[]"},
      {"text", 0x7D, QDPSTATUS_OK, {0x03, '1', '.', '0'}, typeid(StringMessageResponse<I(0x7D), 1>), true,
       "QDPID_GET_QDT_VERSION, QDPSTATUS_OK] [4] 03 31 2e 30[1.0]"},
      {"text with two-byte length", 0x0C, QDPSTATUS_OK, {0x00, 0x02, 'a', 'b'},
       typeid(StringMessageResponse<I(0x0C), 2>), true, "QDPID_GETVERSIONS, QDPSTATUS_OK] [4] 00 02 61 62[ab]"},
      {"text cut", 0x0C, QDPSTATUS_OK, {0x02, 'a', 'b'}, typeid(StringMessageResponse<I(0x0C), 2>), false,
       "QDPID_GETVERSIONS, QDPSTATUS_OK] [3] 02 61 62[]"},
      {"text empty", 0x35, QDPSTATUS_OK, {0x00}, typeid(StringMessageResponse<I(0x35), 1>), true,
       "QDPID_GET_TIMEZONE, QDPSTATUS_OK] [1] 00[]"},
      {"text refused", 0x7D, QDPSTATUS_ERROR, {0x0C, 0x02, 'n', 'o'}, typeid(StringMessageResponse<I(0x7D), 1>), true,
       "QDPID_GET_QDT_VERSION, QDPSTATUS_ERROR] [ERR_FILE_NOT_FOUND] [no] "},
      {"serial number", 0x3D, QDPSTATUS_OK, {0x00, 0x02, 'A', 'B', 0x00, 0x01, 'C'},
       typeid(String2MessageResponse<I(0x3D)>), true,
       "QDPID_GET_DEVICE_SN, QDPSTATUS_OK] [7] 00 02 41 42 00 01 43[SN=AB] [Art=C]"},
      {"serial number alone", 0x3D, QDPSTATUS_OK, {0x00, 0x02, 'A', 'B'}, typeid(String2MessageResponse<I(0x3D)>),
       true, "QDPID_GET_DEVICE_SN, QDPSTATUS_OK] [4] 00 02 41 42[SN=AB] [Art=]"},
      {"serial number cut", 0x3D, QDPSTATUS_OK, {0x00, 0x03, 'A', 'B'}, typeid(String2MessageResponse<I(0x3D)>),
       false, "QDPID_GET_DEVICE_SN, QDPSTATUS_OK] [4] 00 03 41 42[SN=] [Art=]"},
      {"configuration names", 0x52, QDPSTATUS_OK, {0x00, 0x01, 'a', 0x00, 0x05, 'b'},
       typeid(String2MessageResponse<I(0x52)>), true,
       "QDPID_GET_CONFIGNAMES, QDPSTATUS_OK] [6] 00 01 61 00 05 62[Logger=a] [Config=]"},
      {"text list", 0xA5, QDPSTATUS_OK, {0x00, 0x02, 0x00, 0x01, 'a', 0x00, 0x01, 'b'},
       typeid(StringVectorMessageResponse<I(0xA5)>), true,
       "QDPID_LSS_GET_IPADDR, QDPSTATUS_OK] [8] 00 02 00 01 61 00 01 62[a] [b] "},
      {"text list empty", 0x58, QDPSTATUS_OK, {0x00, 0x00}, typeid(StringVectorMessageResponse<I(0x58)>), true,
       "QDPID_GET_QLX_NETWORK, QDPSTATUS_OK] [2] 00 00[]"},
      {"text list short of its count", 0x62, QDPSTATUS_OK, {0x00, 0x03, 0x00, 0x01, 'a'},
       typeid(StringVectorMessageResponse<I(0x62)>), false,
       "QDPID_GET_QDPBUS_CLIENTS, QDPSTATUS_OK] [5] 00 03 00 01 61[a] "},
      {"compile log", 0x63, QDPSTATUS_OK, {0x00, 0x02, 'o', 'k', 0x00, 0x05, 'x', '.', 'z', 'i', 'p'},
       typeid(QDPResponseQRZLog<I(0x63)>), true, "QDPID_COMPILE_QRZ_PACKAGE, QDPSTATUS_OK] [ok] \"x.zip\""},
      {"run log empty", 0x66, QDPSTATUS_OK, {}, typeid(QDPResponseQRZLog<I(0x66)>), true,
       "QDPID_GET_QRZ_RUN_LOG, QDPSTATUS_OK] [] \"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<QDPMessageResponse> r =
        createTemplateResponse(I(c.id), c.status, c.payload.data(), c.payload.size());
    // ASSERT leaves the whole test, so a missing response also skips the remaining cases; going on
    // would dereference null.
    ASSERT_NE(r, nullptr);
    // typeid on the dereferenced pointer gives the class of the object, not the base class that
    // the factory returns.
    EXPECT_EQ(std::type_index(typeid(*r)), c.type);
    EXPECT_EQ(r->getRequestId(), c.id);
    EXPECT_EQ(r->getStatus(), c.status);
    EXPECT_EQ(r->isValid(), c.valid);
    // Kept and written back as received, whatever was decoded.
    EXPECT_EQ(r->getPayloadBytes(), c.payload);
    EXPECT_EQ(writtenPayload(*r), c.payload);
    EXPECT_EQ(printed(*r), kLine + c.line);
    // toString() gives just the header part, in contrast to the full line that printing produces.
    EXPECT_EQ(r->toString(), kZeroHeader);
    // A copy is the same class with the same line.
    const std::unique_ptr<MessageBase> copy = r->clone();
    EXPECT_EQ(std::type_index(typeid(*copy)), c.type);
    EXPECT_EQ(printed(*copy), kLine + c.line);
  }
}

// Each value takes the bytes of its type's width, big-endian: 00 01 00 00 as a 32-bit value is
// 65536. Fields are read in order, so a short payload can still deliver the first one.
TEST(QDPResponseTemplates, ValueFields) {
  // Widths, byte order and sign.
  EXPECT_EQ((make<Simple1MessageResponse<I(0x41), uint32_t>>(QDPSTATUS_OK, {0x00, 0x01, 0x00, 0x00}).getValue1()),
            65536u);
  const auto offset = make<Simple1MessageResponse<I(0x59), int64_t>>(
      QDPSTATUS_OK, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE});
  // Eight bytes ending in FE must come out negative; read without sign they would be a huge
  // positive number.
  EXPECT_EQ(offset.getValue1(), -2);
  EXPECT_EQ(offset.getValue(), -2);

  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    // False only where an OK payload has fewer than the five bytes that a one-byte and a four-byte
    // value need.
    bool valid;
    // In the case with three bytes the first value is still 7, while the second drops to 0 instead
    // of being formed from the two bytes that are there.
    uint8_t value1;
    uint32_t value2;
  } eventIndex[] = {
      {"both values", QDPSTATUS_OK, {0x07, 0x00, 0x00, 0x01, 0x00}, true, 7, 256},
      {"tail ignored", QDPSTATUS_OK, {0x07, 0x00, 0x00, 0x01, 0x00, 0xEE}, true, 7, 256},
      {"second value short", QDPSTATUS_OK, {0x07, 0x00, 0x00}, false, 7, 0},
      {"nothing", QDPSTATUS_OK, {}, false, 0, 0},
      // An error report is not decoded, and is no fault of the payload.
      {"error", QDPSTATUS_ERROR, {0x04, 0x00}, true, 0, 0},
  };
  for (const auto& c : eventIndex) {
    SCOPED_TRACE(c.name);
    const auto r = make<Simple2MessageResponse<I(0x60), uint8_t, uint32_t>>(c.status, c.payload);
    EXPECT_EQ(r.isValid(), c.valid);
    EXPECT_EQ(r.getValue1(), c.value1);
    EXPECT_EQ(r.getValue2(), c.value2);
  }

  const auto error = make<Simple1MessageResponse<I(0x41), uint32_t>>(QDPSTATUS_ERROR, {0x04, 0x00});
  EXPECT_TRUE(error.isValid());
  EXPECT_EQ(error.getValue1(), 0u);
  // The first payload byte, 04, is read as the error code, while the numeric field stays 0.
  EXPECT_EQ(error.getErrorCode(), ERR_PARAMETER_NOT_AVAILABLE);

  // Sixteen bytes for two 64-bit values: with eight the first is there and the response invalid.
  const auto configValue = make<Simple2MessageResponse<I(0x5A), uint64_t, uint64_t>>(
      QDPSTATUS_OK, {0, 0, 0, 0, 0, 0, 0, 9});
  EXPECT_FALSE(configValue.isValid());
  EXPECT_EQ(configValue.getValue1(), 9u);
  EXPECT_EQ(configValue.getValue2(), 0u);
  // The largest unsigned value, to show that it is neither printed as -1 nor cut to fewer digits.
  const auto largest = make<Simple1MessageResponse<I(0x5A), uint64_t>>(QDPSTATUS_OK, Bytes(8, 0xFF));
  EXPECT_EQ(printed(largest), kLine + "QDPID_GET_CONFIG_VALUE, QDPSTATUS_OK] [8] ff ff ff ff ff ff ff ff"
                                      "[18446744073709551615]");

  // One byte more than needed: the 7 must not shift the values.
  const auto three = make<Simple3MessageResponse<I(0x3B), uint8_t, uint8_t, uint8_t>>(QDPSTATUS_OK, {4, 5, 6, 7});
  EXPECT_EQ(three.getValue3(), 6);
}

// A text is taken whole or not at all: with length 5 and two letters present the result is an
// empty text, not ab.
TEST(QDPResponseTemplates, TextFields) {
  const struct {
    const char* name;
    Bytes payload;
    bool valid;
    // The case with a zero byte needs the explicit length 2, since a string made from the literal
    // alone would end before the zero.
    std::string text;
  } oneByteLength[] = {
      {"text and tail", {0x03, 'a', 'b', 'c', 'd'}, true, "abc"},
      {"length past the end", {0x05, 'a', 'b'}, false, ""},
      {"empty payload", {}, false, ""},
      {"zero byte inside", {0x02, 'a', 0x00}, true, std::string("a\0", 2)},
  };
  for (const auto& c : oneByteLength) {
    SCOPED_TRACE(c.name);
    const auto r = make<StringMessageResponse<I(0x09), 1>>(QDPSTATUS_OK, c.payload);
    EXPECT_EQ(r.isValid(), c.valid);
    EXPECT_EQ(r.getText(), c.text);
    // Both accessor names must give the same text.
    EXPECT_EQ(r.getString(), c.text);
  }

  EXPECT_EQ((make<StringMessageResponse<I(0x0C), 2>>(QDPSTATUS_OK, {0x00, 0x02, 'a', 'b'}).getText()), "ab");
  // Read with a two-byte length, 02 61 asks for 609 characters while a single one follows.
  EXPECT_FALSE((make<StringMessageResponse<I(0x0C), 2>>(QDPSTATUS_OK, {0x02, 'a', 'b'}).isValid()));
  // One byte cannot even hold the length, which is a separate way to be too short.
  EXPECT_FALSE((make<StringMessageResponse<I(0x0C), 2>>(QDPSTATUS_OK, {0x00}).isValid()));

  // A zero length is a complete, empty text and therefore valid, unlike the next payload, where
  // the length itself is missing.
  const auto verify = make<Simple2SMessageResponse<I(0x0F), uint8_t, 2>>(QDPSTATUS_OK, {0x01, 0x00, 0x00});
  EXPECT_TRUE(verify.isValid());
  EXPECT_EQ(verify.getValue1(), 1);
  EXPECT_EQ(verify.getText(), "");
  const auto verifyShort = make<Simple2SMessageResponse<I(0x0F), uint8_t, 2>>(QDPSTATUS_OK, {0x01});
  EXPECT_FALSE(verifyShort.isValid());
  // The value in front of the missing text is still delivered.
  EXPECT_EQ(verifyShort.getValue1(), 1);
  const auto report = make<Simple2SMessageResponse<I(0x0D), uint8_t, 1>>(QDPSTATUS_OK, {0x02, 0x03, 'x', 'y', 'z'});
  EXPECT_EQ(report.getString(), "xyz");
  // The payload reader stays reachable beside the field accessor.
  EXPECT_EQ(report.getString(1, 1), "xyz");

  // Two texts, each behind a two-byte length. Both pairs of accessors are checked, so that first
  // and second cannot be swapped in one of them.
  const auto names = make<String2MessageResponse<I(0x52)>>(QDPSTATUS_OK, {0x00, 0x01, 'a', 0x00, 0x01, 'b'});
  EXPECT_EQ(names.getText1(), "a");
  EXPECT_EQ(names.getText2(), "b");
  EXPECT_EQ(names.getFirstString(), "a");
  EXPECT_EQ(names.getSecondString(), "b");
}

// The two list classes treat their count differently. For plain values it is an upper limit: a
// count of 5 with two values present is valid and gives two. For texts it is a promise: a count of
// 3 with one text present keeps that text but is invalid.
TEST(QDPResponseTemplates, ListFields) {
  const struct {
    const char* name;
    Bytes payload;
    // For value lists just the two count bytes decide this.
    bool valid;
    std::vector<uint8_t> values;
  } valueLists[] = {
      {"all counted", {0x00, 0x03, 0x01, 0x02, 0x03}, true, {1, 2, 3}},
      {"fewer than counted", {0x00, 0x05, 0x01, 0x02}, true, {1, 2}},
      {"more than counted", {0x00, 0x01, 0x01, 0x02}, true, {1}},
      {"empty", {0x00, 0x00}, true, {}},
      {"count cut", {0x00}, false, {}},
  };
  for (const auto& c : valueLists) {
    SCOPED_TRACE(c.name);
    const auto r = make<SimpleVectorMessageResponse<I(0x5B), uint8_t>>(QDPSTATUS_OK, c.payload);
    EXPECT_EQ(r.isValid(), c.valid);
    EXPECT_EQ(r.getValues(), c.values);
  }
  // Wider elements: a tail shorter than one element is not taken.
  const auto wide = make<SimpleVectorMessageResponse<I(0x5B), uint16_t>>(QDPSTATUS_OK, {0x00, 0x02, 0x01, 0x02, 0x03});
  // The three bytes behind the count hold one 16-bit element, 01 02, and the odd 03 is left over.
  EXPECT_EQ(wide.getValues(), (std::vector<uint16_t>{0x0102}));

  const struct {
    const char* name;
    Bytes payload;
    // Needs the count and every announced text complete.
    bool valid;
    // A text of length zero is an element of its own: count 1 followed by length 0 gives a list
    // with one empty string, not an empty list.
    std::vector<std::string> texts;
  } textLists[] = {
      {"two texts", {0x00, 0x02, 0x00, 0x01, 'a', 0x00, 0x01, 'b'}, true, {"a", "b"}},
      {"one of three", {0x00, 0x03, 0x00, 0x01, 'a'}, false, {"a"}},
      {"empty", {0x00, 0x00}, true, {}},
      {"length past the end", {0x00, 0x01, 0x00, 0x05, 'a', 'b'}, false, {}},
      {"length cut", {0x00, 0x01, 0x00}, false, {}},
      {"tail ignored", {0x00, 0x01, 0x00, 0x00, 0xEE}, true, {""}},
      {"count cut", {0x00}, false, {}},
  };
  for (const auto& c : textLists) {
    SCOPED_TRACE(c.name);
    const auto r = make<StringVectorMessageResponse<I(0x85)>>(QDPSTATUS_OK, c.payload);
    EXPECT_EQ(r.isValid(), c.valid);
    EXPECT_EQ(r.getTexts(), c.texts);
    // The second accessor name has to return the same list.
    EXPECT_EQ(r.getStrings(), c.texts);
  }
}

// Every prefix of a complete payload: no read past the bytes, the bytes kept, the valid flag set
// from the first length that holds every field on.
TEST(QDPResponseTemplates, EveryPrefixOfAPayload) {
  const struct {
    uint32_t id;
    Bytes payload;
    // Shortest length at which the response is valid. It is 0 for a class without fields (0x04)
    // and for the log response (0x63), 2 for the value list (0x5B), where the count is enough, and
    // 3 for the serial number (0x3D), where the second text may be absent. The text list (0xA5)
    // needs all 8 bytes.
    size_t firstValid;
  } cases[] = {
      {0x04, {0x01, 0x02}, 0},
      {0x05, {1, 2, 3, 4, 5, 6, 7, 8}, 8},
      {0x41, {1, 2, 3, 4}, 4},
      {0x9B, {0, 1, 0, 2}, 4},
      {0x3B, {1, 2, 3}, 3},
      {0x0D, {0x01, 0x02, 'o', 'k'}, 4},
      {0x0F, {0x01, 0x00, 0x02, 'A', 'B'}, 5},
      {0x5B, {0x00, 0x02, 0x01, 0x02}, 2},
      {0x06, {0x02, 'a', 'b'}, 3},
      {0x0C, {0x00, 0x02, 'a', 'b'}, 4},
      {0x3D, {0x00, 0x01, 'a', 0x00, 0x01, 'b'}, 3},
      {0xA5, {0x00, 0x02, 0x00, 0x01, 'a', 0x00, 0x01, 'b'}, 8},
      {0x63, {0x00, 0x01, 'a', 0x00, 0x01, 'b'}, 0},
  };
  for (const auto& c : cases) {
    // Runs from the empty payload up to and including the full one, so both ends of the valid
    // range are covered.
    for (size_t length = 0; length <= c.payload.size(); ++length) {
      SCOPED_TRACE(testing::Message() << "id " << c.id << ", " << length << " bytes");
      // A copy of exactly the prefix, so that ASan sees any read behind it.
      const Bytes prefix(c.payload.begin(), c.payload.begin() + static_cast<std::ptrdiff_t>(length));
      // The empty prefix is passed as a null pointer with size 0, which the factory has to accept
      // for each of these classes.
      const std::unique_ptr<QDPMessageResponse> r =
          createTemplateResponse(I(c.id), QDPSTATUS_OK, prefix.empty() ? nullptr : prefix.data(), prefix.size());
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->isValid(), length >= c.firstValid);
      EXPECT_EQ(r->getPayloadBytes(), prefix);
      // Printing must also cope with responses whose fields are missing, and has to yield some
      // text.
      EXPECT_FALSE(printed(*r).empty());
    }
  }
}

TEST(QDPResponseTemplates, TextConstructorAndSetText) {
  // Building from a text writes the length byte in front of it and sets the status to OK, without
  // any received payload.
  const StringMessageResponse<I(0x2B), 1> key(std::string("abc"));
  EXPECT_EQ(key.getStatus(), QDPSTATUS_OK);
  EXPECT_TRUE(key.isValid());
  EXPECT_EQ(key.getText(), "abc");
  EXPECT_EQ(key.getPayloadBytes(), (Bytes{0x03, 'a', 'b', 'c'}));
  // A key never reaches a text line.
  EXPECT_EQ(printed(key), kLine + "QDPID_GET_KEY_FOR_SEED, QDPSTATUS_OK] [4] <hidden>[<hidden>]");

  // Starts from an error response with a code and an empty error text, so that the effect of
  // setText on status and payload can be seen.
  auto failed = make<StringMessageResponse<I(0x2B), 1>>(QDPSTATUS_ERROR, {0x05, 0x00});
  failed.setText("xy");
  // Setting a text turns the error into an OK response and replaces the whole payload. If the
  // status stayed, the new bytes would be read as an error code and its text.
  EXPECT_EQ(failed.getStatus(), QDPSTATUS_OK);
  EXPECT_EQ(failed.getPayloadBytes(), (Bytes{0x02, 'x', 'y'}));
  EXPECT_EQ(writtenPayload(failed), (Bytes{0x02, 'x', 'y'}));

  // A text its length cannot state is refused and changes nothing.
  EXPECT_THROW(failed.setText(std::string(256, 'k')), std::length_error);
  // The length check has to come before any change; text and payload must both still be those of
  // the last accepted call.
  EXPECT_EQ(failed.getText(), "xy");
  EXPECT_EQ(failed.getPayloadBytes(), (Bytes{0x02, 'x', 'y'}));
  EXPECT_THROW((StringMessageResponse<I(0x2B), 1>(std::string(256, 'k'))), std::length_error);
  StringMessageResponse<I(0x0C), 2> versions(std::string(255, 'v'));
  // The 255 characters plus the two length bytes.
  EXPECT_EQ(versions.getPayloadSize(), 257u);
  // Within the two-byte length but past the record's length word.
  EXPECT_THROW(versions.setText(std::string(65519, 'v')), std::length_error);
  // Here the two-byte length itself is exceeded, as it ends at 65535.
  EXPECT_THROW(versions.setText(std::string(65536, 'v')), std::length_error);
  // Checked after both refusals, so neither may have left part of its text behind.
  EXPECT_EQ(versions.getText(), std::string(255, 'v'));
  // The largest text that fits: with its length bytes it makes a payload of exactly 65520 bytes.
  versions.setText(std::string(65518, 'v'));
  // 15 and 65520 add up to 65535, the most a 16-bit length can state, which is why one more
  // character was refused above.
  EXPECT_EQ(versions.getLength(), 15u + 65520u);
  // The record is two bytes longer than getLength() says: that length covers only 15 of the 17
  // header bytes.
  EXPECT_EQ(serialized(versions).size(), 2u + 15u + 65520u);
}

// These functions get a pointer and no size, so the caller must make sure that enough bytes are
// there. The offsets 6 and 4 place the shorter reads at the end of the array, where the FE shows
// that the last byte is taken as the lowest.
TEST(QDPResponseTemplates, PayloadReaders) {
  const uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE};
  EXPECT_EQ(extractUInt8(bytes), 0xFF);
  EXPECT_EQ(extractUInt16(bytes + 6), 0xFFFE);
  EXPECT_EQ(extractUInt32(bytes + 4), 0xFFFFFFFEu);
  EXPECT_EQ(extractUInt64(bytes), 0xFFFFFFFFFFFFFFFEull);
  // The same eight bytes as in the line above, now read with sign.
  EXPECT_EQ(extractInt64(bytes), -2);

  const auto r = make<SimpleMessageResponse<I(0x01)>>(QDPSTATUS_OK, {0x10, 0x20});
  EXPECT_EQ(r.getPayloadByte(1), 0x20);
  // An index behind the payload gives 0 instead of an access outside it, so the result alone does
  // not tell a missing byte from a zero one.
  EXPECT_EQ(r.getPayloadByte(2), 0);
}

// Both texts have a two-byte length, and reading stops at the first one that is cut: a broken log
// leaves both empty, a broken file name leaves the log intact. Contrary to the other text classes,
// neither case makes the response invalid.
TEST(QDPResponseQRZLog, Texts) {
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    // Under an error status 00 04 reads as length 4 and gives fail. With code 5 the bytes 05 04
    // would mean 1284 characters, far more than the four present, so both texts stay empty.
    std::string log;
    std::string packageFile;
  } cases[] = {
      {"empty", QDPSTATUS_OK, {}, "", ""},
      {"log alone", QDPSTATUS_OK, {0x00, 0x03, 'a', 'b', 'c'}, "abc", ""},
      {"log cut", QDPSTATUS_OK, {0x00, 0x05, 'a', 'b', 'c'}, "", ""},
      {"both and a tail", QDPSTATUS_OK, {0x00, 0x01, 'a', 0x00, 0x02, 'b', 'c', 0xEE}, "a", "bc"},
      {"file cut", QDPSTATUS_OK, {0x00, 0x01, 'a', 0x00, 0x03, 'b'}, "a", ""},
      {"file length cut", QDPSTATUS_OK, {0x00, 0x01, 'a', 0x00}, "a", ""},
      // A failed compile sends its log the same way; an error report with a code does not
      // parse as texts, and stays readable as an error report.
      {"error with code 0", QDPSTATUS_ERROR, {0x00, 0x04, 'f', 'a', 'i', 'l'}, "fail", ""},
      {"error with a code", QDPSTATUS_ERROR, {0x05, 0x04, 'f', 'a', 'i', 'l'}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = make<QDPResponseQRZLog<I(0x63)>>(c.status, c.payload);
    // Expected for each case, the cut ones included. Callers cannot use the flag to find out
    // whether a text was complete.
    EXPECT_TRUE(r.isValid());
    EXPECT_EQ(r.getRequestId(), 0x63u);
    EXPECT_EQ(r.getLog(), c.log);
    EXPECT_EQ(r.getPackageFile(), c.packageFile);
    // A second name for the same text.
    EXPECT_EQ(r.getFilePath(), c.packageFile);
    EXPECT_EQ(r.getPayloadBytes(), c.payload);
    EXPECT_EQ(writtenPayload(r), c.payload);
  }
  // The same payload seen as an error report: code 5, then length 4 and the text fail.
  const auto error = make<QDPResponseQRZLog<I(0x63)>>(QDPSTATUS_ERROR, {0x05, 0x04, 'f', 'a', 'i', 'l'});
  EXPECT_EQ(error.getErrorCode(), ERR_DEVICE_MALFUNCTION);
  EXPECT_EQ(error.getErrorText(), "fail");
  // The line shows the two decoded texts, empty here, and not the error code or its text; those
  // have to be fetched through the accessors above.
  EXPECT_EQ(printed(error), kLine + "QDPID_COMPILE_QRZ_PACKAGE, QDPSTATUS_ERROR] [] \"\"");
}

TEST(QDPResponseQRZLog, SettersEncodeBothTexts) {
  // An empty response is valid for this class and serves as the starting point for the setters.
  auto r = make<QDPResponseQRZLog<I(0x66)>>(QDPSTATUS_OK, {});
  r.setLog("ab");
  // Setting one text encodes both, so the missing file name already appears as a zero length.
  EXPECT_EQ(r.getPayloadBytes(), (Bytes{0x00, 0x02, 'a', 'b', 0x00, 0x00}));
  r.setPackageFile("c");
  // The log set before must survive, because the payload is built anew from both texts.
  EXPECT_EQ(r.getPayloadBytes(), (Bytes{0x00, 0x02, 'a', 'b', 0x00, 0x01, 'c'}));
  // Writes the same field as setPackageFile, so c is replaced rather than joined by a third text.
  r.setFilePath("de");
  EXPECT_EQ(r.getPackageFile(), "de");
  EXPECT_EQ(printed(r), kLine + "QDPID_GET_QRZ_RUN_LOG, QDPSTATUS_OK] [ab] \"de\"");
  // Texts that the lengths or the record cannot state are refused and change nothing.
  EXPECT_THROW(r.setLog(std::string(65536, 'x')), std::length_error);
  // This length fits into 16 bits, but two length fields, the log and the two characters of de
  // make 65526 bytes, past the record's limit of 65520.
  EXPECT_THROW(r.setLog(std::string(65520, 'x')), std::length_error);
  EXPECT_EQ(r.getLog(), "ab");
  // Neither refused call may have touched the payload, which still holds both texts.
  EXPECT_EQ(r.getPayloadBytes(), (Bytes{0x00, 0x02, 'a', 'b', 0x00, 0x02, 'd', 'e'}));

  const std::unique_ptr<MessageBase> copy = r.clone();
  // The copy must carry texts that came from setters, not just those decoded from a received
  // payload.
  const auto& copied = dynamic_cast<const QDPResponseQRZLog<I(0x66)>&>(*copy);
  EXPECT_EQ(copied.getLog(), "ab");
  EXPECT_EQ(copied.getPackageFile(), "de");
}

}  // namespace

}  // namespace qdp_response_templates_test
