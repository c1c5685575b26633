/*
 * Checks the columns the converter yields for marker, system, shutdown, temperature and invalid
 * records, and that some kinds yield no list. expectColumns decodes each payload as a record
 * stamped kStamp and compares either the whole list or what follows the common columns. Kinds that
 * write their own type column put it after the time stamp, so their shortened lists begin with
 * "MsgType"; for the other kinds it is cut off with the common columns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <string>

#include "conversion/text/RecordColumnCases.h"
#include "conversion/text/RecordLineCases.h"
#include "messages/MessageTestSupport.h"
#include "messages/core/MessageIds.h"

namespace systemcolumns_test {

using columncases::Columns;
using columncases::expectColumns;
using columncases::kStampColumn;
using msgtest::append16;
using msgtest::append32;
using msgtest::append64;
using msgtest::append8;
using msgtest::appendText;
using msgtest::Bytes;

Bytes markerNumber(uint16_t number) {
  Bytes b;
  append16(b, number);
  return b;
}

// The marker's own time is separate from the record's stamp, which lets the cases tell the two
// columns apart.
Bytes marker(uint16_t number, uint64_t markerTime) {
  Bytes b = markerNumber(number);
  append64(b, markerTime);
  return b;
}

// The text has no length field and runs to the end of the payload, so an empty text leaves the
// type byte alone.
Bytes typedText(uint8_t type, const std::string& text) {
  Bytes b;
  append8(b, type);
  appendText(b, text);
  return b;
}

// kStamp as the eight bytes of a record header.
const Bytes kStampBytes{0x00, 0x05, 0xBC, 0xCA, 0x99, 0x8B, 0xC2, 0x17};

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(SystemColumnsTest, MarkerColumns) {
  // An empty payload and number 0 both give no marker columns, the latter even with a time
  // present. A number without a time still gets a time column, reading the epoch. The marker's
  // time is written with dashes, the record's with dots.
  expectColumns({
      {"bare record keeps the common columns only",
       MSGID_MARKER,
       {},
       Columns{{"MsgId", "0"}, {"MsgType", "MARKER"}, {"TimeStamp", kStampColumn}},
       true},
      {"number 0 hides its own time", MSGID_MARKER, marker(0, linecases::kStamp), Columns{}},
      {"number 3 with its own time in dashes", MSGID_MARKER, marker(3, linecases::kStamp + 1000000),
       Columns{{"Index", "3"}, {"Marker time stamp", "05-03-2021 14:07:10.042199"}}},
      {"number without a time shows the epoch beside the record's dotted time",
       MSGID_MARKER,
       markerNumber(7),
       Columns{{"MsgId", "0"},
               {"MsgType", "MARKER"},
               {"TimeStamp", kStampColumn},
               {"Index", "7"},
               {"Marker time stamp", "01-01-1970 00:00:00.000000"}},
       true},
      {"highest number, time with a single microsecond", MSGID_MARKER, marker(65535, 1),
       Columns{{"Index", "65535"}, {"Marker time stamp", "01-01-1970 00:00:00.000001"}}},
  });
}

TEST(SystemColumnsTest, MarkerTimeFollowsTheConverterZone) {
  const auto message =
      linecases::decode(msgtest::buildRecord(MSGID_MARKER, linecases::kStamp, marker(2, linecases::kStamp)));
  // The zone goes to columnsOf directly because expectColumns has no way to pass one. Both time
  // columns must move from 14:07 to 15:07.
  const auto columns = columncases::columnsOf(*message, linecases::kCentralEuropeRule);
  ASSERT_TRUE(columns);
  // The parentheses around the list are needed: the preprocessor would otherwise split the macro's
  // arguments at the commas inside the braces.
  EXPECT_EQ(*columns, (Columns{{"MsgId", "0"},
                               {"MsgType", "MARKER"},
                               {"TimeStamp", "05.03.2021 15:07:09.042199"},
                               {"Index", "2"},
                               {"Marker time stamp", "05-03-2021 15:07:09.042199"}}));
}

TEST(SystemColumnsTest, SystemMessageColumns) {
  // Types 0, 3, 22, 128 and 144 have names here, while 23 and 129 probe the values just past a
  // named one. In the data each unprintable or non-ASCII byte becomes one dot, so the seven bytes
  // of "a\tb\n\x7F\xE4!" stay seven characters, "a.b...!".
  expectColumns({
      {"error, whole list with one type column",
       MSGID_SYSTEMMESSAGE,
       typedText(144, "e"),
       Columns{{"MsgId", "128"}, {"TimeStamp", kStampColumn}, {"MsgType", "SYSTEM ERROR"}, {"Data", "e"}},
       true},
      {"info", MSGID_SYSTEMMESSAGE, typedText(0, "hello"), Columns{{"MsgType", "SYSTEM INFO"}, {"Data", "hello"}}},
      {"warning", MSGID_SYSTEMMESSAGE, typedText(128, "w"), Columns{{"MsgType", "SYSTEM WARNING"}, {"Data", "w"}}},
      {"keyboard, last of the low names", MSGID_SYSTEMMESSAGE, typedText(22, "k"),
       Columns{{"MsgType", "SYSTEM KEYBOARD"}, {"Data", "k"}}},
      {"23 has no name", MSGID_SYSTEMMESSAGE, typedText(23, "q"),
       Columns{{"MsgType", "SYSTEM INVALID_SYSTEMMESSAGETYPE"}, {"Data", "q"}}},
      {"129 has no name", MSGID_SYSTEMMESSAGE, typedText(129, "x"),
       Columns{{"MsgType", "SYSTEM INVALID_SYSTEMMESSAGETYPE"}, {"Data", "x"}}},
      {"tab, line feed, DEL and umlaut become dots", MSGID_SYSTEMMESSAGE, typedText(144, "a\tb\n\x7F\xE4!"),
       Columns{{"MsgType", "SYSTEM ERROR"}, {"Data", "a.b...!"}}},
      {"empty text", MSGID_SYSTEMMESSAGE, typedText(3, ""), Columns{{"MsgType", "SYSTEM DEBUG"}, {"Data", ""}}},
  });
}

TEST(SystemColumnsTest, ConfigurationTimeZoneAndSystemEventColumns) {
  // Both texts are shown byte for byte: line feed, NUL and a byte above 0x7E included.
  static constexpr char kConfiguration[] = "[General]\nA=1\0\xE4";
  static constexpr char kZone[] = "CET-1CEST\n\xE4";
  // Subtracting 1 drops only the closing NUL: the array has 16 bytes and the string 15. Building
  // it from the pointer alone would stop at the embedded NUL after 13.
  const std::string configuration(kConfiguration, sizeof kConfiguration - 1);
  const std::string zone(kZone, sizeof kZone - 1);
  // Text kinds keep an empty "Data" column when the payload is empty, whereas the events without a
  // payload have no such column.
  expectColumns({
      {"configuration text unchanged, whole list",
       MSGID_CONFIGURATIONDATA,
       linecases::textBytes(configuration),
       Columns{{"MsgId", "129"},
               {"TimeStamp", kStampColumn},
               {"MsgType", "SYS CONFIG SYS CONFIG"},
               {"Data", configuration}},
       true},
      {"empty configuration", MSGID_CONFIGURATIONDATA, {},
       Columns{{"MsgType", "SYS CONFIG SYS CONFIG"}, {"Data", ""}}},
      {"zone text unchanged", MSGID_TIMEZONE, linecases::textBytes(zone),
       Columns{{"MsgType", "TIME ZONE TIME ZONE"}, {"Data", zone}}},
      {"empty zone", MSGID_TIMEZONE, {}, Columns{{"MsgType", "TIME ZONE TIME ZONE"}, {"Data", ""}}},
      {"data logging stopped, whole list",
       MSGID_DATALOGGINGSTOPPED,
       {},
       Columns{{"MsgId", "131"}, {"TimeStamp", kStampColumn}, {"MsgType", "SYSTEM SYSTEM: DATALOGGING STOPPED"}},
       true},
      {"data logging started", MSGID_DATALOGGINGSTARTED, {},
       Columns{{"MsgType", "SYSTEM SYSTEM: DATALOGGING STARTED"}}},
      {"start-up", MSGID_STARTUP, {}, Columns{{"MsgType", "SYSTEM SYSTEM STARTUP"}}},
      {"trigger clear", MSGID_TRIGGERCLEAR, {}, Columns{{"MsgType", "SYSTEM TRIGGER CLEAR"}}},
  });
}

TEST(SystemColumnsTest, KindsNamingThemselvesHoldOneTypeColumn) {
  const struct {
    uint16_t id;
    Bytes payload;
  } records[] = {
      {MSGID_SYSTEMMESSAGE, typedText(0, "a")}, {MSGID_CONFIGURATIONDATA, {}}, {MSGID_DATALOGGINGSTOPPED, {}},
      {MSGID_DATALOGGINGSTARTED, {}},           {MSGID_STARTUP, {}},           {MSGID_TRIGGERCLEAR, {}},
      {MSGID_TIMEZONE, {}},
  };
  for (const auto& record : records) {
    // The rows have no name, so the ID identifies a failing one.
    SCOPED_TRACE(record.id);
    const auto message = linecases::decode(msgtest::buildRecord(record.id, linecases::kStamp, record.payload));
    const auto columns = columncases::columnsOf(*message);
    ASSERT_TRUE(columns);
    // Counts over the whole list, common columns included, so a second "MsgType" fails wherever it
    // stands.
    EXPECT_EQ(std::count_if(columns->begin(), columns->end(), [](const auto& c) { return c.first == "MsgType"; }), 1);
  }
}

TEST(SystemColumnsTest, ShutdownAndTemperatureColumns) {
  // A temperature is a signed 16-bit value, high byte first: 0xFFFB is 65531 - 65536 = -5. The
  // degree sign's literal is closed before the "C" because C is a hex digit and would be read as
  // part of the \xB0 escape.
  expectColumns({
      {"shutdown request under the empty key, whole list",
       MSGID_SHUTDOWN,
       Bytes{1, 0},
       Columns{{"MsgId", "134"}, {"MsgType", "SYSTEM"}, {"TimeStamp", kStampColumn}, {"", "SHUTDOWN (SD_REQUEST)"}},
       true},
      {"old record without payload reads as now", MSGID_SHUTDOWN, {}, Columns{{"", "SHUTDOWN (SD_NOW)"}}},
      {"shutdown now, flags do not show", MSGID_SHUTDOWN, Bytes{0, 7}, Columns{{"", "SHUTDOWN (SD_NOW)"}}},
      {"shutdown cancel", MSGID_SHUTDOWN, Bytes{2, 0}, Columns{{"", "SHUTDOWN (SD_CANCEL)"}}},
      {"other kind keeps the trailing blank", MSGID_SHUTDOWN, Bytes{7, 0}, Columns{{"", "SHUTDOWN "}}},
      {"temperature below zero", MSGID_TEMPERATURE, Bytes{0xFF, 0xFB}, Columns{{"Data", "-5 \xC2\xB0" "C"}}},
      {"temperature zero", MSGID_TEMPERATURE, Bytes{0, 0}, Columns{{"Data", "0 \xC2\xB0" "C"}}},
      {"temperature 23", MSGID_TEMPERATURE, Bytes{0, 23}, Columns{{"Data", "23 \xC2\xB0" "C"}}},
      {"lowest temperature", MSGID_TEMPERATURE, Bytes{0x80, 0x00}, Columns{{"Data", "-32768 \xC2\xB0" "C"}}},
      {"highest temperature", MSGID_TEMPERATURE, Bytes{0x7F, 0xFF}, Columns{{"Data", "32767 \xC2\xB0" "C"}}},
  });
}

TEST(SystemColumnsTest, FileTimeAndLostSendGiveNoList) {
  Bytes lost{0, 2};
  append16(lost, 0);
  append64(lost, linecases::kStamp);
  append64(lost, linecases::kStamp + 1000000);
  append32(lost, 3);
  Bytes fileTime;
  append64(fileTime, linecases::kStamp);
  // Here nullopt means that columnize returned no list at all. That differs from an empty Columns,
  // which stands for a list holding just the common columns, as for marker number 0.
  expectColumns({
      {"file time", MSGID_FILETIME, fileTime, std::nullopt},
      {"lost send", MSGID_LOST, lost, std::nullopt},
  });
}

TEST(SystemColumnsTest, InvalidRecordsShowTheRecordTheyWrite) {
  // Header of the written form: length 17 (three kept bytes), ID 0xFFFF, flag word 0, time stamp.
  const Bytes header = concat(Bytes{0x00, 0x11, 0xFF, 0xFF, 0x00, 0x00}, kStampBytes);
  // The length 0x11 is the 14 header bytes plus 55 aa 00. The two ID bytes 07 77 that follow the
  // header are not counted, so 19 bytes are shown.
  const std::string headerText = "00 11 ff ff 00 00 00 05 bc ca 99 8b c2 17";
  expectColumns({
      {"kept record read back, whole list",
       MSGID_INVALID,
       Bytes{0x07, 0x77, 0x55, 0xAA, 0x00},
       Columns{{"MsgId", "65535"},
               {"MsgType", "INVALID"},
               {"TimeStamp", kStampColumn},
               {"Data", headerText + " 07 77 55 aa 00"}},
       true},
  });

  // A record of an ID without a decoder, kept by the factory: its ID moves behind the header.
  const auto unknown = linecases::decode(msgtest::buildRecord(0x0777, linecases::kStamp, Bytes{0x55, 0xAA, 0x00}));
  // From here the record must give the same columns as the case above, whose payload already began
  // with 07 77.
  ASSERT_EQ(unknown->getMessageId(), MSGID_INVALID);
  EXPECT_EQ(columncases::columnsOf(*unknown),
            (Columns{{"MsgId", "65535"},
                     {"MsgType", "INVALID"},
                     {"TimeStamp", kStampColumn},
                     {"Data", headerText + " 07 77 55 aa 00"}}));

  // An image the caller already filled (here with the sync word) is shown as it is, not rebuilt.
  auto synced = linecases::decode(msgtest::buildRecord(MSGID_INVALID, linecases::kStamp, Bytes{0x00, 0x01}));
  // This has to run before columnsOf, as it fills the image that the "Data" column then shows. The
  // sync word 55 aa leads, and the length 0x0E again leaves out the two bytes after the header.
  ASSERT_GT(synced->updateByteArray(true, false), 0U);
  const auto columns = columncases::columnsOf(*synced);
  ASSERT_TRUE(columns);
  EXPECT_EQ(columns->back(), (std::pair<std::string, std::string>{
                                 "Data", "55 aa 00 0e ff ff 00 00 00 05 bc ca 99 8b c2 17 00 01"}));
}

}  // namespace systemcolumns_test
