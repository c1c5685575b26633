#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProtocolTestSupport.h"
#include "messages/core/BigEndian.h"
#include "protocol/QDPMessageRequest.h"
#include "protocol/QDPRequestInstances.h"
#include "protocol/QDPRequestTemplates.h"

namespace {

using qdptest::Bytes;
using qdptest::kZeroHeader;
using qdptest::printed;
using qdptest::serialized;
using Q = QDPMessageBase;

using Maker = std::function<std::unique_ptr<QDPMessageRequest>(const Bytes&)>;

template <typename R>
Maker fromBytes() {
  return [](const Bytes& b) { return std::make_unique<R>(b.data(), b.size()); };
}

template <Q::qdpMsgID_t ID>
Maker plain() {
  return [](const Bytes& b) { return std::make_unique<QDPMessageRequest>(ID, b.data(), b.size()); };
}

// One request decoded from payload bytes: its validity and its whole text line behind the
// message header (request line with the raw bytes, then the decoded fields).
struct DecodeCase {
  const char* name;
  Maker make;
  Bytes payload;
  bool valid;
  std::string line;
};

const std::vector<DecodeCase>& decodeCases() {
  static const std::vector<DecodeCase> cases = {
      {"GETTIME", [](const Bytes&) { return std::make_unique<SimpleMessageRequest<Q::QDPID_GETTIME>>(); }, {}, true,
       "  QDPRequest  | [QDPID_GETTIME] [0] "},
      {"SETTIME zero", fromBytes<Simple1MessageRequest<Q::QDPID_SETTIME, uint64_t>>(), Bytes(8, 0), true,
       "  QDPRequest  | [QDPID_SETTIME] [8] 00 00 00 00 00 00 00 00[0 = 1970-01-01 00:00:00]"},
      {"SETTIME short", fromBytes<Simple1MessageRequest<Q::QDPID_SETTIME, uint64_t>>(), Bytes(7, 0x11), false,
       "  QDPRequest  | [QDPID_SETTIME] [7] 11 11 11 11 11 11 11[0 = 1970-01-01 00:00:00]"},
      {"SETTIME with tail", fromBytes<Simple1MessageRequest<Q::QDPID_SETTIME, uint64_t>>(),
       {0, 0, 0, 0, 0x5f, 0x5e, 0x10, 0x00, 0xff}, true,
       "  QDPRequest  | [QDPID_SETTIME] [9] 00 00 00 00 5f 5e 10 00 ff[1600000000 = 2020-09-13 12:26:40]"},
      {"GET_EVENT_LIST", fromBytes<Simple1MessageRequest<Q::QDPID_GET_EVENT_LIST, uint8_t>>(), {0x03}, true,
       "  QDPRequest  | [QDPID_GET_EVENT_LIST] [1] 03[eventId=MARKER]"},
      {"GET_ERRORNUMBER unknown", fromBytes<Simple1MessageRequest<Q::QDPID_GET_ERRORNUMBER, uint8_t>>(), {0x03}, true,
       "  QDPRequest  | [QDPID_GET_ERRORNUMBER] [1] 03<unknown: 3>"},
      {"CLEAR_FAULTMEM all", fromBytes<Simple1MessageRequest<Q::QDPID_CLEAR_FAULTMEM, uint8_t>>(), {0x00}, true,
       "  QDPRequest  | [QDPID_CLEAR_FAULTMEM] [1] 00[all]"},
      {"CLEAR_FAULTMEM unknown", fromBytes<Simple1MessageRequest<Q::QDPID_CLEAR_FAULTMEM, uint8_t>>(), {0x01}, true,
       "  QDPRequest  | [QDPID_CLEAR_FAULTMEM] [1] 01<unknown: 1>"},
      {"SET_ACTIVEMEMDEV", fromBytes<Simple1MessageRequest<Q::QDPID_SET_ACTIVEMEMDEV, uint8_t>>(), {0x02}, true,
       "  QDPRequest  | [QDPID_SET_ACTIVEMEMDEV] [1] 02[usb]"},
      {"MEMDEV_FORMAT empty", fromBytes<Simple1MessageRequest<Q::QDPID_MEMDEV_FORMAT, uint8_t>>(), {}, false,
       "  QDPRequest  | [QDPID_MEMDEV_FORMAT] [0] [hd/ssd]"},
      {"SET_LOGTOEXTMEMDEV", fromBytes<Simple1MessageRequest<Q::QDPID_SET_LOGTOEXTMEMDEV, uint8_t>>(), {0x05}, true,
       "  QDPRequest  | [QDPID_SET_LOGTOEXTMEMDEV] [1] 05[true]"},
      {"CHECK_RDB", fromBytes<Simple1MessageRequest<Q::QDPID_CHECK_RDB, uint8_t>>(), {0x00}, true,
       "  QDPRequest  | [QDPID_CHECK_RDB] [1] 00[false]"},
      {"SET_POWER_RESET", fromBytes<Simple1MessageRequest<Q::QDPID_SET_POWER_RESET, uint8_t>>(), {0x0a}, true,
       "  QDPRequest  | [QDPID_SET_POWER_RESET] [1] 0a[10 s]"},
      {"GET_BUSNAMES unknown", fromBytes<Simple1MessageRequest<Q::QDPID_GET_BUSNAMES, uint8_t>>(), {0x07}, true,
       "  QDPRequest  | [QDPID_GET_BUSNAMES] [1] 07[unknown]"},
      {"SET_ORIENTATION", fromBytes<Simple1MessageRequest<Q::QDPID_SET_ORIENTATION, uint8_t>>(), {0x01}, true,
       "  QDPRequest  | [QDPID_SET_ORIENTATION] [1] 01[180\xC2\xB0]"},
      {"SET_CALIBRATION_MODE", fromBytes<Simple1MessageRequest<Q::QDPID_SET_CALIBRATION_MODE, uint8_t>>(), {0x02},
       true, "  QDPRequest  | [QDPID_SET_CALIBRATION_MODE] [1] 02[save]"},
      {"LSS_GET_STATUS", fromBytes<Simple1MessageRequest<Q::QDPID_LSS_GET_STATUS, uint16_t>>(), {0x00, 0x01}, true,
       "  QDPRequest  | [QDPID_LSS_GET_STATUS] [2] 00 01[logic IP]"},
      {"LSS_GET_STATUS short", fromBytes<Simple1MessageRequest<Q::QDPID_LSS_GET_STATUS, uint16_t>>(), {0x01}, false,
       "  QDPRequest  | [QDPID_LSS_GET_STATUS] [1] 01[jumbo frames]"},
      {"GET_ERRORINFO", fromBytes<Simple1MessageRequest<Q::QDPID_GET_ERRORINFO, uint32_t>>(), {0, 0, 1, 0}, true,
       "  QDPRequest  | [QDPID_GET_ERRORINFO] [4] 00 00 01 00[256]"},
      {"GET_ERRORLIST unknown kind", fromBytes<Simple2MessageRequest<Q::QDPID_GET_ERRORLIST, uint8_t, uint16_t>>(),
       {0x07, 0x00, 0x0c}, true, "  QDPRequest  | [QDPID_GET_ERRORLIST] [3] 07 00 0c[unknown (7)] [index=12]"},
      {"GET_ERRORLIST short", fromBytes<Simple2MessageRequest<Q::QDPID_GET_ERRORLIST, uint8_t, uint16_t>>(),
       {0x01, 0x00}, false, "  QDPRequest  | [QDPID_GET_ERRORLIST] [2] 01 00[active] [index=0]"},
      {"MEMDEV_COPY", fromBytes<Simple2MessageRequest<Q::QDPID_MEMDEV_COPY, uint8_t, uint8_t>>(), {0x01, 0x03}, true,
       "  QDPRequest  | [QDPID_MEMDEV_COPY] [2] 01 03[cf/sd] [last 60min]"},
      {"MEMDEV_COPY unknown", fromBytes<Simple2MessageRequest<Q::QDPID_MEMDEV_COPY, uint8_t, uint8_t>>(), {0x05, 0x09},
       true, "  QDPRequest  | [QDPID_MEMDEV_COPY] [2] 05 09[unknown] [unknown]"},
      {"SET_DEVICE_LED", fromBytes<Simple2MessageRequest<Q::QDPID_SET_DEVICE_LED, uint8_t, uint8_t>>(), {0x01, 0x00},
       true, "  QDPRequest  | [QDPID_SET_DEVICE_LED] [2] 01 00[memory LED] [on]"},
      {"SET_EVENT_INDEX", fromBytes<Simple2MessageRequest<Q::QDPID_SET_EVENT_INDEX, uint8_t, uint32_t>>(),
       {0x03, 0x00, 0x00, 0x00, 0x2a}, true,
       "  QDPRequest  | [QDPID_SET_EVENT_INDEX] [5] 03 00 00 00 2a[eventId=MARKER] [index=42] "},
      {"SET_EVENT_INDEX signed", fromBytes<Simple2MessageRequest<Q::QDPID_SET_EVENT_INDEX, uint8_t, uint32_t>>(),
       {0x63, 0xff, 0xff, 0xff, 0xfe}, true,
       "  QDPRequest  | [QDPID_SET_EVENT_INDEX] [5] 63 ff ff ff fe[eventId=INVALID] [index=-2] "},
      {"LSS_SET_COMMAND jumbo", fromBytes<Simple2MessageRequest<Q::QDPID_LSS_SET_COMMAND, uint16_t, uint16_t>>(),
       {0x00, 0x00, 0x00, 0x02}, true,
       "  QDPRequest  | [QDPID_LSS_SET_COMMAND] [4] 00 00 00 02[jumbo frames] [SFP1=not set,SFP2=set]"},
      {"LSS_SET_COMMAND logic IP", fromBytes<Simple2MessageRequest<Q::QDPID_LSS_SET_COMMAND, uint16_t, uint16_t>>(),
       {0x00, 0x01, 0x00, 0x00}, true,
       "  QDPRequest  | [QDPID_LSS_SET_COMMAND] [4] 00 01 00 00[logic IP] [set non-terminal IP address]"},
      {"LSS_SET_COMMAND speed", fromBytes<Simple2MessageRequest<Q::QDPID_LSS_SET_COMMAND, uint16_t, uint16_t>>(),
       {0x00, 0x02, 0x00, 0x01}, true, "  QDPRequest  | [QDPID_LSS_SET_COMMAND] [4] 00 02 00 01[speed] [10 Gb/s]"},
      {"LSS_SET_COMMAND unknown", fromBytes<Simple2MessageRequest<Q::QDPID_LSS_SET_COMMAND, uint16_t, uint16_t>>(),
       {0x00, 0x07, 0x00, 0x00}, true, "  QDPRequest  | [QDPID_LSS_SET_COMMAND] [4] 00 07 00 00[unknown]"},
      {"SET_FTP_PASSIVE_PORT_RANGE",
       fromBytes<Simple2MessageRequest<Q::QDPID_SET_FTP_PASSIVE_PORT_RANGE, uint16_t, uint16_t>>(),
       {0x04, 0x00, 0x04, 0x10}, true,
       "  QDPRequest  | [QDPID_SET_FTP_PASSIVE_PORT_RANGE] [4] 04 00 04 10[1024] [1040]"},
      {"SET_OR_GET_EVENT_CURRENT_INDEX",
       fromBytes<Simple3MessageRequest<Q::QDPID_SET_OR_GET_EVENT_CURRENT_INDEX, uint8_t, uint8_t, uint16_t>>(),
       {0x01, 0x02, 0x00, 0x03}, true,
       "  QDPRequest  | [QDPID_SET_OR_GET_EVENT_CURRENT_INDEX] [4] 01 02 00 03[1] [2] [3]"},
      {"SET_OR_GET_EVENT_CURRENT_INDEX short",
       fromBytes<Simple3MessageRequest<Q::QDPID_SET_OR_GET_EVENT_CURRENT_INDEX, uint8_t, uint8_t, uint16_t>>(),
       {0x01, 0x02, 0x00}, false,
       "  QDPRequest  | [QDPID_SET_OR_GET_EVENT_CURRENT_INDEX] [3] 01 02 00[1] [2] [0]"},
      {"COPYRDB value alone", fromBytes<Simple2SMessageRequest<Q::QDPID_COPYRDB, uint8_t>>(), {0x00}, true,
       "  QDPRequest  | [QDPID_COPYRDB] [1] 00[complete rdb] []"},
      {"COPYRDB empty text", fromBytes<Simple2SMessageRequest<Q::QDPID_COPYRDB, uint8_t>>(), {0x01, 0x00}, true,
       "  QDPRequest  | [QDPID_COPYRDB] [2] 01 00[event table] []"},
      {"COPYRDB text", fromBytes<Simple2SMessageRequest<Q::QDPID_COPYRDB, uint8_t>>(), {0x02, 0x03, 'a', 'b', 'c'}, true,
       "  QDPRequest  | [QDPID_COPYRDB] [5] 02 03 61 62 63[external rdb] [abc]"},
      {"COPYRDB text past the end", fromBytes<Simple2SMessageRequest<Q::QDPID_COPYRDB, uint8_t>>(),
       {0x02, 0x05, 'A', 'B'}, false, "  QDPRequest  | [QDPID_COPYRDB] [4] 02 05 41 42[external rdb] []"},
      {"COPYRDB empty", fromBytes<Simple2SMessageRequest<Q::QDPID_COPYRDB, uint8_t>>(), {}, false,
       "  QDPRequest  | [QDPID_COPYRDB] [0] [complete rdb] []"},
      {"SETEVENT", fromBytes<Simple2SMessageRequest<Q::QDPID_SETEVENT, uint8_t>>(), {0x03, 0x02, 'h', 'i'}, true,
       "  QDPRequest  | [QDPID_SETEVENT] [4] 03 02 68 69[eventId=MARKER] [hi]"},
      {"GETLOGREPORT without text", fromBytes<Simple2SMessageRequest<Q::QDPID_GETLOGREPORT, uint8_t>>(), {0x01}, true,
       "  QDPRequest  | [QDPID_GETLOGREPORT] [1] 01[logs]"},
      {"GETLOGREPORT with text", fromBytes<Simple2SMessageRequest<Q::QDPID_GETLOGREPORT, uint8_t>>(),
       {0x02, 0x01, 'x'}, true, "  QDPRequest  | [QDPID_GETLOGREPORT] [3] 02 01 78[fdb/rdb] [x]"},
      {"CPY_DLLS_TO_WINE", fromBytes<Simple2SMessageRequest<Q::QDPID_CPY_DLLS_TO_WINE, uint8_t>>(), {0x04, 0x00}, true,
       "  QDPRequest  | [QDPID_CPY_DLLS_TO_WINE] [2] 04 00[4] []"},
      {"FWUPDATE three options", fromBytes<SimpleVectorMessageRequest<Q::QDPID_FWUPDATE, uint8_t>>(),
       {0x01, 0x00, 0x19}, true, "  QDPRequest  | [QDPID_FWUPDATE] [3] 01 00 19[rm=true] [force=false] [wait=25 s]"},
      {"FWUPDATE four options", fromBytes<SimpleVectorMessageRequest<Q::QDPID_FWUPDATE, uint8_t>>(),
       {0x00, 0x01, 0x1e, 0x01}, true,
       "  QDPRequest  | [QDPID_FWUPDATE] [4] 00 01 1e 01[rm=false] [force=true] [wait=30 s] [supressReboot=true]"},
      {"FWUPDATE empty", fromBytes<SimpleVectorMessageRequest<Q::QDPID_FWUPDATE, uint8_t>>(), {}, false,
       "  QDPRequest  | [QDPID_FWUPDATE] [0] "},
      {"WRITE_LOGTEXT with tail", fromBytes<StringMessageRequest<Q::QDPID_WRITE_LOGTEXT, 1>>(),
       {0x03, 'A', 'B', 'C', 'D'}, true, "  QDPRequest  | [QDPID_WRITE_LOGTEXT] [5] 03 41 42 43 44[ABC]"},
      {"WRITE_LOGTEXT empty text", fromBytes<StringMessageRequest<Q::QDPID_WRITE_LOGTEXT, 1>>(), {0x00}, true,
       "  QDPRequest  | [QDPID_WRITE_LOGTEXT] [1] 00[]"},
      {"WRITE_LOGTEXT empty", fromBytes<StringMessageRequest<Q::QDPID_WRITE_LOGTEXT, 1>>(), {}, false,
       "  QDPRequest  | [QDPID_WRITE_LOGTEXT] [0] []"},
      {"ZIP_FAULTMEM", fromBytes<StringMessageRequest<Q::QDPID_ZIP_FAULTMEM, 2>>(), {0x00, 0x02, 'A', 'B'}, true,
       "  QDPRequest  | [QDPID_ZIP_FAULTMEM] [4] 00 02 41 42[AB]"},
      {"ZIP_FAULTMEM past the end", fromBytes<StringMessageRequest<Q::QDPID_ZIP_FAULTMEM, 2>>(),
       {0x00, 0x05, 'A', 'B'}, false, "  QDPRequest  | [QDPID_ZIP_FAULTMEM] [4] 00 05 41 42[]"},
      {"ZIP_FAULTMEM one byte", fromBytes<StringMessageRequest<Q::QDPID_ZIP_FAULTMEM, 2>>(), {0x00}, false,
       "  QDPRequest  | [QDPID_ZIP_FAULTMEM] [1] 00[]"},
      // Secrets never reach a text line, neither as text nor as hex.
      {"SET_PWFILE", fromBytes<StringMessageRequest<Q::QDPID_SET_PWFILE, 1>>(), {0x03, 'p', 'w', 'd'}, true,
       "  QDPRequest  | [QDPID_SET_PWFILE] [4] <hidden>[<hidden>]"},
      {"plain SETUP_WLAN", plain<Q::QDPID_SETUP_WLAN>(), {0x01, 0x02, 's', 'k'}, true,
       "  QDPRequest  | [QDPID_SETUP_WLAN] [4] <hidden>"},
      {"plain GET_KEY_FOR_SEED", plain<Q::QDPID_GET_KEY_FOR_SEED>(), {0x00, 0x01, 0x01, 0x02, 0xde, 0xad}, true,
       "  QDPRequest  | [QDPID_GET_KEY_FOR_SEED] [6] <hidden>"},
      {"plain without class", plain<Q::QDPID_WRITE_DIAG_SIG_DUMP_FILE>(), {0x01, 0x02, 0x0a}, true,
       "  QDPRequest  | [QDPID_WRITE_DIAG_SIG_DUMP_FILE] [3] 01 02 0a"},
      {"plain unnamed", plain<static_cast<Q::qdpMsgID_t>(0xA7)>(), {}, true,
       "  QDPRequest  | [<unknown: 0xa7>] [0] "},
      {"plain empty name", plain<static_cast<Q::qdpMsgID_t>(0x91)>(), {0xff}, true, "  QDPRequest  | [] [1] ff"},
  };
  return cases;
}

TEST(QDPRequest, DecodesEveryShapeFromPayloadBytes) {
  for (const DecodeCase& c : decodeCases()) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<QDPMessageRequest> request = c.make(c.payload);
    // The payload keeps every byte given, whatever the decoding found.
    EXPECT_EQ(request->getPayloadBytes(), c.payload);
    EXPECT_EQ(request->isValid(), c.valid);
    EXPECT_EQ(request->getMessageId(), 0xF000);
    EXPECT_EQ(request->getLength(), 13u + c.payload.size());
    EXPECT_EQ(printed(*request), kZeroHeader + c.line);

    // A clone is the same request, invalid ones included.
    const std::unique_ptr<MessageBase> copy = request->clone();
    const auto& copied = dynamic_cast<const QDPMessageRequest&>(*copy);
    EXPECT_EQ(copied.getPayloadBytes(), c.payload);
    EXPECT_EQ(copied.isValid(), c.valid);
    EXPECT_EQ(printed(copied), kZeroHeader + c.line);

    // Writing gives back the payload unchanged behind the identifier byte.
    const Bytes record = serialized(*request);
    ASSERT_EQ(record.size(), 15u + c.payload.size());
    EXPECT_EQ(readUInt16BE(record.data()), 13u + c.payload.size());
    EXPECT_EQ(record[14], static_cast<uint8_t>(request->getId()));
    EXPECT_EQ(Bytes(record.begin() + 15, record.end()), c.payload);
  }
}

TEST(QDPRequest, DecodedFieldsAtTheirOffsets) {
  const Bytes settime{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  EXPECT_EQ((Simple1MessageRequest<Q::QDPID_SETTIME, uint64_t>(settime.data(), settime.size()).getValue1()),
            0x0102030405060708ULL);

  const Bytes three{0x01, 0x02, 0x03, 0x04};
  Simple3MessageRequest<Q::QDPID_SET_OR_GET_EVENT_CURRENT_INDEX, uint8_t, uint8_t, uint16_t> r3(three.data(),
                                                                                                 three.size());
  EXPECT_EQ(r3.getValue1(), 1);
  EXPECT_EQ(r3.getValue2(), 2);
  EXPECT_EQ(r3.getValue3(), 0x0304);

  const Bytes wide{0xAA, 0xBB, 0xCC, 0xDD, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  Simple2MessageRequest<Q::QDPID_SET_EVENT_INDEX, uint32_t, uint64_t> r2(wide.data(), wide.size());
  EXPECT_TRUE(r2.isValid());
  EXPECT_EQ(r2.getValue1(), 0xAABBCCDDu);
  EXPECT_EQ(r2.getValue2(), 0x0102030405060708ULL);

  const Bytes text{0x05, 0x02, 'o', 'k', 0x99};
  Simple2SMessageRequest<Q::QDPID_SETEVENT, uint8_t> r2s(text.data(), text.size());
  EXPECT_EQ(r2s.getValue1(), 5);
  EXPECT_EQ(r2s.getText(), "ok");

  const Bytes list{0x01, 0x02, 0x03};
  SimpleVectorMessageRequest<Q::QDPID_FWUPDATE, uint8_t> rv(list.data(), list.size());
  EXPECT_EQ(rv.getValues(), (std::vector<uint8_t>{1, 2, 3}));

  // A null address counts as an empty payload.
  StringMessageRequest<Q::QDPID_GET_FILESIZE, 1> none(nullptr, 5);
  EXPECT_FALSE(none.isValid());
  EXPECT_EQ(none.getPayloadSize(), 0u);
}

// Built from values, written, decoded again by the same class: same payload, same fields,
// valid.
template <typename R>
void expectRoundTrip(const R& built, const Bytes& expectedPayload) {
  EXPECT_TRUE(built.isValid());
  EXPECT_EQ(built.getPayloadBytes(), expectedPayload);
  const Bytes record = serialized(built, true);
  ASSERT_EQ(record.size(), 17u + expectedPayload.size());
  EXPECT_EQ(record[0], 0x55);
  EXPECT_EQ(record[1], 0xAA);
  EXPECT_EQ(readUInt16BE(record.data() + 2), 13u + expectedPayload.size());
  EXPECT_EQ(readUInt16BE(record.data() + 4), 0xF000);
  EXPECT_EQ(record[16], static_cast<uint8_t>(built.getId()));
  R decoded(record.data() + 17, record.size() - 17);
  EXPECT_TRUE(decoded.isValid());
  EXPECT_EQ(decoded.getPayloadBytes(), expectedPayload);
  EXPECT_EQ(printed(decoded), printed(built));
}

TEST(QDPRequest, RoundTripFromValuesThroughBytes) {
  expectRoundTrip(Simple1MessageRequest<Q::QDPID_SETTIME, uint64_t>(1600000000), {0, 0, 0, 0, 0x5f, 0x5e, 0x10, 0x00});
  expectRoundTrip(Simple1MessageRequest<Q::QDPID_GET_ERRORINFO, uint32_t>(0x01020304), {1, 2, 3, 4});
  expectRoundTrip(Simple2MessageRequest<Q::QDPID_SET_DEVICE_LED, uint8_t, uint8_t>(1, 2), {1, 2});
  // A literal 0 first is a value, not a null payload address.
  expectRoundTrip(Simple2MessageRequest<Q::QDPID_MEMDEV_COPY, uint8_t, uint8_t>(0, 4), {0, 4});
  expectRoundTrip(Simple2MessageRequest<Q::QDPID_LSS_SET_COMMAND, uint16_t, uint16_t>(0x1234, 0x0005),
                  {0x12, 0x34, 0x00, 0x05});
  expectRoundTrip(
      Simple3MessageRequest<Q::QDPID_SET_OR_GET_EVENT_CURRENT_INDEX, uint8_t, uint8_t, uint16_t>(1, 2, 0x0304),
      {1, 2, 3, 4});
  expectRoundTrip(Simple2SMessageRequest<Q::QDPID_SETEVENT, uint8_t>(3, "note"), {3, 4, 'n', 'o', 't', 'e'});
  expectRoundTrip(SimpleVectorMessageRequest<Q::QDPID_FWUPDATE, uint8_t>({1, 0, 25, 0}), {1, 0, 25, 0});
  expectRoundTrip(StringMessageRequest<Q::QDPID_COMPILE_QRZ_PACKAGE, 1>("pkg"), {3, 'p', 'k', 'g'});
  expectRoundTrip(StringMessageRequest<Q::QDPID_ZIP_FAULTMEM, 2>("ab"), {0, 2, 'a', 'b'});
  expectRoundTrip(StringMessageRequest<Q::QDPID_GET_FILESIZE, 1>(std::string(255, 'x')),
                  [] {
                    Bytes b{0xFF};
                    b.insert(b.end(), 255, 'x');
                    return b;
                  }());
}

TEST(QDPRequest, RecordBytesOfTheProtocolExamples) {
  EXPECT_EQ(serialized(SimpleMessageRequest<Q::QDPID_GETTIME>()),
            (Bytes{0x00, 0x0D, 0xF0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x05}));
  EXPECT_EQ(serialized(Simple2MessageRequest<Q::QDPID_SET_DEVICE_LED, uint8_t, uint8_t>(1, 2)),
            (Bytes{0x00, 0x0F, 0xF0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x29, 0x01, 0x02}));

  // Header word and time stamp go into the record as set.
  QDPMessageRequest request(static_cast<Q::qdpMsgID_t>(0x1A5), nullptr, 0);
  request.setFlagWord(0x0102);
  request.setTimeStamp(16);
  EXPECT_EQ(serialized(request), (Bytes{0x00, 0x0D, 0xF0, 0x00, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 16, 0xA5}));
}

TEST(QDPRequest, WritingRefusesShortBuffersAndOversizedPayloads) {
  const Simple2MessageRequest<Q::QDPID_SET_DEVICE_LED, uint8_t, uint8_t> request(1, 2);
  Bytes buffer(16, 0xEE);
  uint8_t* cursor = buffer.data();
  EXPECT_EQ(request.writeToByteArray(cursor, buffer.size(), false), 0u);
  EXPECT_EQ(cursor, buffer.data());
  EXPECT_EQ(buffer, Bytes(16, 0xEE));
  buffer.resize(17);
  cursor = buffer.data();
  EXPECT_EQ(request.writeToByteArray(cursor, buffer.size(), false), 15u);
  EXPECT_EQ(cursor, buffer.data() + 17);

  // The largest payload the length word can state, and one byte more.
  const Bytes largest(Q::kMaxRequestPayload, 0x01);
  Bytes record;
  EXPECT_EQ(QDPMessageRequest(Q::QDPID_0x5C, largest.data(), largest.size()).serialize(record, false, false), 65535u);
  const Bytes tooLong(Q::kMaxRequestPayload + 1, 0x01);
  record.assign(3, 0x77);
  testing::internal::CaptureStderr();
  EXPECT_EQ(QDPMessageRequest(Q::QDPID_0x5C, tooLong.data(), tooLong.size()).serialize(record, false, false), 0u);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(record, Bytes(3, 0x77));
}

TEST(QDPRequest, ValuesBeyondTheirLengthFieldsAreRefused) {
  using LogText = StringMessageRequest<Q::QDPID_WRITE_LOGTEXT, 1>;
  EXPECT_THROW(LogText(std::string(256, 'a')), std::length_error);
  using SetEvent = Simple2SMessageRequest<Q::QDPID_SETEVENT, uint8_t>;
  EXPECT_THROW(SetEvent(1, std::string(256, 'a')), std::length_error);
  // Two length bytes plus the text must still fit the request's payload limit.
  using FaultMem = StringMessageRequest<Q::QDPID_ZIP_FAULTMEM, 2>;
  EXPECT_EQ(FaultMem(std::string(Q::kMaxRequestPayload - 2, 'a')).getPayloadSize(), Q::kMaxRequestPayload);
  EXPECT_THROW(FaultMem(std::string(Q::kMaxRequestPayload - 1, 'a')), std::length_error);
  using Update = SimpleVectorMessageRequest<Q::QDPID_FWUPDATE, uint8_t>;
  EXPECT_THROW(Update(std::vector<uint8_t>(Q::kMaxRequestPayload + 1, 0)), std::length_error);
}

TEST(QDPRequest, TextFormsAndComparison) {
  Simple1MessageRequest<Q::QDPID_GET_EVENT_LIST, uint8_t> request(3);
  request.setSourceName("logger1");
  request.setTimeStamp(1600000000123456ULL);
  // toString gives the request line with the raw bytes only; print adds the fields.
  EXPECT_EQ(request.toString(), "logger1: 2020-09-13 12:26:40.123456  QDPRequest  | [QDPID_GET_EVENT_LIST] [1] 03");
  EXPECT_EQ(printed(request), request.toString() + "[eventId=MARKER]");
  // Written by its static type, a request shows its fields too; as a plain request, its line.
  std::ostringstream byType;
  byType << request;
  EXPECT_EQ(byType.str(), printed(request));
  std::ostringstream asBase;
  asBase << static_cast<const QDPMessageRequest&>(request);
  EXPECT_EQ(asBase.str(), request.toString());
  // Protocol messages never compare equal.
  EXPECT_FALSE(request.equals(request));
  EXPECT_EQ(request.getChannelName(), "LOGGER INTERN");
  EXPECT_EQ(request.getChannelKey(), -1);

  // Values from the constructor of a request that carries a secret stay out of every text.
  StringMessageRequest<Q::QDPID_SET_PWFILE, 1> secret("topsecret");
  const std::string line = printed(secret) + secret.toString();
  EXPECT_EQ(line.find("topsecret"), std::string::npos);
  EXPECT_EQ(line.find("74 6f 70"), std::string::npos);
}

TEST(QDPRequest, TemplateTableBuildsTheClassOfEachIdentifier) {
  const Bytes payload{0x01, 0x02, 0x03};
  size_t built = 0;
  size_t withoutPayload = 0;
  for (uint32_t id = 0; id <= 0xFF; ++id) {
    const auto request = createTemplateRequest(static_cast<Q::qdpMsgID_t>(id), payload.data(), payload.size());
    if (request == nullptr) continue;
    ++built;
    EXPECT_EQ(request->getId(), id);
    // Classes without payload drop the bytes; every other class keeps them as they are.
    if (request->getPayloadSize() == 0) {
      ++withoutPayload;
      EXPECT_EQ(request->getLength(), 13u);
    } else {
      EXPECT_EQ(request->getPayloadBytes(), payload);
    }
  }
  EXPECT_EQ(built, 107u);
  EXPECT_EQ(withoutPayload, 56u);

  auto make = [](uint32_t id, const Bytes& bytes) {
    return createTemplateRequest(static_cast<Q::qdpMsgID_t>(id), bytes.data(), bytes.size());
  };
  EXPECT_NE(dynamic_cast<SimpleMessageRequest<Q::QDPID_GETTIME>*>(make(0x05, payload).get()), nullptr);
  EXPECT_NE((dynamic_cast<Simple2SMessageRequest<Q::QDPID_COPYRDB, uint8_t>*>(make(0x09, payload).get())), nullptr);
  EXPECT_NE((dynamic_cast<Simple3MessageRequest<Q::QDPID_SET_OR_GET_EVENT_CURRENT_INDEX, uint8_t, uint8_t, uint16_t>*>(
                make(0x3B, payload).get())),
            nullptr);
  EXPECT_NE((dynamic_cast<StringMessageRequest<Q::QDPID_ZIP_FAULTMEM, 2>*>(make(0x25, payload).get())), nullptr);
  EXPECT_NE((dynamic_cast<SimpleVectorMessageRequest<Q::QDPID_FWUPDATE, uint8_t>*>(make(0x06, payload).get())), nullptr);
  const auto settime = make(0x04, {});
  const auto* settimeClass = dynamic_cast<Simple1MessageRequest<Q::QDPID_SETTIME, uint64_t>*>(settime.get());
  ASSERT_NE(settimeClass, nullptr);
  EXPECT_EQ(settimeClass->getValue1(), 0u);
  EXPECT_FALSE(settimeClass->isValid());
  // Hand-written classes and identifiers without a class are the factory's own business.
  for (uint32_t id : {0x03u, 0x07u, 0x0Eu, 0x2Bu, 0x39u, 0x3Au, 0x50u, 0x57u, 0x78u, 0x79u, 0x8Au, 0x8Eu, 0x9Du, 0x30u,
                      0x5Cu, 0x91u, 0xA7u, 0xFFu}) {
    EXPECT_EQ(make(id, payload), nullptr) << std::hex << id;
  }
}

}  // namespace
