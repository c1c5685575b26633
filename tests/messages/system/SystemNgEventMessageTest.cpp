/*
 * Feeds hand-made NG event records to the system message decoder and checks the class chosen, the
 * fields, the printed line and the bytes written back. NgFields goes through ngPayload and
 * ngRecord to become a complete record, without help from the serializer, so reader and writer are
 * both held against the same layout. Later tests build messages from field values, refuse texts or
 * buffers that do not fit, and check the event name lookup and the parsers for event comments. A
 * change of the record layout has to be made in ngPayload as well.
 */
#include "messages/system/SystemNgEventMessage.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "SystemRecordTestSupport.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/system/MemoryDeviceTypes.h"
#include "messages/system/SystemFileSetDeletedMessage.h"
#include "rdb/RdbEvent.h"

namespace SystemNgEventMessageTest {

namespace {

using msgtest::Bytes;
using sysrec::afterHead;

// Members stand in payload order, and the brace initialisers below rely on that. The
// SystemNgEventMessage constructor orders them differently: there the time zone comes before the
// comment, and the index follows the comment.
struct NgFields {
  uint8_t type = EVENT_MARKER;
  uint64_t time = 0;
  uint16_t index = 0;
  std::string comment, timeZone, gps;
};

// With empty texts the payload has 15 bytes: two type bytes, eight for the time, two for the index
// and one length byte for each text.
Bytes ngPayload(const NgFields& f) {
  Bytes p{SYSMSG_NG_EVENT, f.type};
  msgtest::append64(p, f.time);
  msgtest::append16(p, f.index);
  for (const std::string* text : {&f.comment, &f.timeZone, &f.gps}) {
    // The length has a single byte, so texts given here must stay within 255 characters; 256 would
    // wrap to 0 and the decoder would read the text as the next fields.
    p.push_back(static_cast<uint8_t>(text->size()));
    msgtest::appendText(p, *text);
  }
  return p;
}

// The fixed 42 is the record time. BuiltEventWritesItsFields passes the same number to its
// constructor, otherwise its bytes could not match.
Bytes ngRecord(const NgFields& f, uint16_t flagWord = 0) {
  return msgtest::buildRecord(MSGID_SYSTEMMESSAGE, 42, ngPayload(f), flagWord);
}

// The reference to the type_info stays valid because typeid results live until the program ends.
struct NgCase {
  const char* name;
  NgFields fields;
  const std::type_info& type;
  std::string line;
};

// Deletion events use the index for a second purpose, as the device: it is printed as a number and
// again by name, or in hex when it has no name, as for 0xFA. FILE_DELETED still decodes to the
// general class, only FILE_SET_DELETED gets its own. Type 25 lies in the unassigned gap between 20
// and 31: it is printed as INVALID, yet the record is accepted and the number kept.
const NgCase kNgCases[] = {
    {"EmptyTexts", {EVENT_NOT_SET, 0, 0, "", "", ""}, typeid(SystemNgEventMessage),
     "  SYSTEM NG   | [NG_EVENT]  Type:NOT_SET Time:0 Index:0 TimeZone: GPSPos: Comment:"},
    {"Marker", {EVENT_MARKER, 1700000000123456, 7, "Brake|x", "CET", "N48 E11"}, typeid(SystemNgEventMessage),
     "  SYSTEM NG   | [NG_EVENT]  Type:MARKER Time:1700000000123456 Index:7 TimeZone:CET GPSPos:N48 E11 "
     "Comment:Brake|x"},
    {"FileDeleted", {EVENT_FILE_DELETED, 5, 0x0102, "f", "", ""}, typeid(SystemNgEventMessage),
     "  SYSTEM NG   | [NG_EVENT]  Type:FILE_DELETED Time:5 Index:258 TimeZone: GPSPos: Comment:f Device: MD_USB"},
    {"UnassignedType", {25, 1, 1, "", "", ""}, typeid(SystemNgEventMessage),
     "  SYSTEM NG   | [NG_EVENT]  Type:INVALID Time:1 Index:1 TimeZone: GPSPos: Comment:"},
    {"FileSetDeleted", {EVENT_FILE_SET_DELETED, 9, 4, "logs-a:1-5 7 9-10", "n/a", "n/a"},
     typeid(SystemFileSetDeletedMessage),
     "  SYSTEM NG   | [NG_EVENT]  Type:FILE_SET_DELETED Time:9 Index:4 TimeZone:n/a GPSPos:n/a "
     "Comment:logs-a:1-5 7 9-10 Device: MD_LSS"},
    {"DeviceOutsideTable", {EVENT_FILE_SET_DELETED, 9, 0xFA, "x", "", ""}, typeid(SystemFileSetDeletedMessage),
     "  SYSTEM NG   | [NG_EVENT]  Type:FILE_SET_DELETED Time:9 Index:250 TimeZone: GPSPos: Comment:x "
     "Device: <unknown: 0xfa>"},
};

class NgEventCases : public ::testing::TestWithParam<NgCase> {};

TEST_P(NgEventCases, DecodesPrintsAndWritesBack) {
  const NgCase& c = GetParam();
  const Bytes record = ngRecord(c.fields, 0x0001);
  std::unique_ptr<MessageBase> m = sysrec::decode(record);
  ASSERT_NE(m, nullptr);
  // Dereferencing gives the dynamic type, so a file-set record decoded as the general class fails
  // here, although the cast below would accept it.
  EXPECT_EQ(typeid(*m), c.type);
  const auto& ng = dynamic_cast<const SystemNgEventMessage&>(*m);
  EXPECT_EQ(ng.getSystemMessageType(), SYSMSG_NG_EVENT);
  EXPECT_EQ(ng.getText(), "");
  EXPECT_EQ(ng.getEventType(), c.fields.type);
  EXPECT_EQ(ng.getEventTime(), c.fields.time);
  EXPECT_EQ(ng.getIndex(), c.fields.index);
  EXPECT_EQ(ng.getComment(), c.fields.comment);
  EXPECT_EQ(ng.getTimeZone(), c.fields.timeZone);
  EXPECT_EQ(ng.getGpsPosition(), c.fields.gps);
  EXPECT_EQ(ng.getFlagWord(), 0x0001);
  // getLength leaves out two bytes of the record: 27 for the 29 bytes of an event with empty
  // texts.
  EXPECT_EQ(ng.getLength() + 2, record.size());
  EXPECT_EQ(afterHead(ng), c.line);
  EXPECT_EQ(sysrec::written(ng), record);
  std::unique_ptr<MessageBase> copy = ng.clone();
  // A clone that sliced the object to its base class would show up here.
  EXPECT_EQ(typeid(*copy), c.type);
  EXPECT_EQ(sysrec::written(*copy), record);
  sysrec::expectDecoderSafe(record);
}

INSTANTIATE_TEST_SUITE_P(Records, NgEventCases, ::testing::ValuesIn(kNgCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The 29 bytes are a 14 byte head and the 15 byte payload of an event without texts.
TEST(SystemNgEventMessage, EmptyTextsGiveTwentyNineBytes) {
  const Bytes record = ngRecord({});
  EXPECT_EQ(record.size(), 29u);
  EXPECT_EQ(sysrec::written(*sysrec::decode(record)), record);
}

TEST(SystemNgEventMessage, TextRunningPastTheRecordIsInvalidLength) {
  // This payload has 18 bytes. Without its last two it ends right behind "abc", so the decoder
  // finds no length byte for the time zone.
  Bytes payload = ngPayload({EVENT_INFO, 1, 1, "abc", "", ""});
  payload.resize(payload.size() - 2);  // time zone and GPS length bytes gone
  Bytes record = msgtest::buildRecord(MSGID_SYSTEMMESSAGE, 1, payload);
  // EXPECT_THROW cannot look into the exception, so it is caught by hand to compare its code.
  try {
    SystemMessage::create(record.data(), record.size());
    FAIL() << "no exception";
  } catch (const InvalidMessageException& e) {
    EXPECT_EQ(e.getCode(), 3);
  }
  // An event type byte alone.
  record = msgtest::buildRecord(MSGID_SYSTEMMESSAGE, 1, Bytes{SYSMSG_NG_EVENT, EVENT_FILE_SET_DELETED});
  EXPECT_THROW(SystemMessage::create(record.data(), record.size()), InvalidMessageException);
  // Now even the event type is missing, so the length has to be checked before that byte decides
  // on the class.
  record = msgtest::buildRecord(MSGID_SYSTEMMESSAGE, 1, Bytes{SYSMSG_NG_EVENT});
  EXPECT_THROW(SystemMessage::create(record.data(), record.size()), InvalidMessageException);
}

TEST(SystemNgEventMessage, BuiltEventWritesItsFields) {
  // Arguments are record time, event type, event time, time zone, comment, index and GPS position.
  const SystemNgEventMessage m(42, EVENT_MARKER, 1700000000123456, "CET", "Brake|x", 7, "N48 E11");
  EXPECT_EQ(sysrec::written(m), ngRecord({EVENT_MARKER, 1700000000123456, 7, "Brake|x", "CET", "N48 E11"}));
  // Any two NG events are equal: their system texts are empty.
  EXPECT_TRUE(m.equals(SystemNgEventMessage(1, EVENT_INFO, 2, "", "", 3, "")));
}

// One length byte can describe 255 characters at most. The writer refuses a longer comment as a
// whole instead of cutting it, returns 0 and leaves what the caller already had in the vector.
TEST(SystemNgEventMessage, TextLongerThanItsLengthByteIsRefused) {
  const SystemNgEventMessage m(1, EVENT_INFO, 2, "", std::string(256, 'c'), 3, "");
  Bytes bytes{9, 9};
  EXPECT_EQ(m.serialize(bytes, false, false), 0u);
  EXPECT_EQ(bytes, (Bytes{9, 9}));
  const SystemNgEventMessage fits(1, EVENT_INFO, 2, "", std::string(255, 'c'), 3, "");
  EXPECT_EQ(fits.serialize(bytes, false, false), fits.getLength());
}

TEST(SystemNgEventMessage, ShortBufferIsRefused) {
  const SystemNgEventMessage m(1, EVENT_INFO, 2, "tz", "comment", 3, "gps");
  // A complete record needs getLength() + 2 bytes, so this buffer is exactly one byte short.
  std::vector<uint8_t> buffer(m.getLength() + 1);
  uint8_t* cursor = buffer.data();
  EXPECT_EQ(m.writeToByteArray(cursor, buffer.size(), false), 0u);
  EXPECT_EQ(cursor, buffer.data());
  buffer.resize(m.getLength() + 2);
  cursor = buffer.data();
  EXPECT_EQ(m.writeToByteArray(cursor, buffer.size(), false), m.getLength());
  // On success the cursor moves two bytes further than the returned length says; after a refusal
  // it stays where it was. Callers who write records one after another must go by the cursor.
  EXPECT_EQ(cursor, buffer.data() + buffer.size());
}

// ---- event types

TEST(NgEventTypes, NamesAndReverseLookup) {
  // The lookup is case-sensitive and gives -1 for a name it does not know. INVALID counts as
  // unknown because it is the printout for unassigned numbers, not the name of a type.
  EXPECT_EQ(ngEventTypeFromName("WAKE-UP"), 17);
  EXPECT_EQ(ngEventTypeFromName("wake-up"), -1);
  EXPECT_EQ(ngEventTypeFromName("INVALID"), -1);
  EXPECT_EQ(ngEventTypeFromName("MARKERNUM_SET"), 33);
  EXPECT_EQ(ngEventTypeFromName(""), -1);
  // The range reaches beyond both ends of the assigned blocks 0 to 20 and 31 to 33. Looking each
  // printed name up again also proves the names unique, since two types with one name could not
  // both get their own number back.
  for (int32_t type = -2; type <= 40; ++type) {
    std::ostringstream os;
    printNgEventType(os, type);
    const bool unassigned = type < 0 || (type > 20 && type < 31) || type > 33;
    if (unassigned)
      EXPECT_EQ(os.str(), "INVALID") << type;
    else
      EXPECT_EQ(ngEventTypeFromName(os.str()), type) << os.str();
  }
}

// ---- names in event comments

struct SplitCase {
  int32_t type;
  const char* comment;
  bool result;
  // Empty for refused cases too, since the function clears its output then.
  const char* out;
};

// A marker's name is the text before the first bar, or the whole comment if there is none. Test
// drive events carry the name in the second field, so "id|Route 7|night" gives "Route 7", and a
// comment without a bar is refused. An empty name is still a success.
TEST(SplitEventText, TakesMarkerAndTestDriveNames) {
  const SplitCase cases[] = {
      {EVENT_MARKER, "Brake|x", true, "Brake"},
      {EVENT_MARKER, "Brake", true, "Brake"},
      {EVENT_MARKER, "", true, ""},
      {EVENT_START_TESTDRIVE, "id|Route 7|night", true, "Route 7"},
      {EVENT_STOP_TESTDRIVE, "id|Route 7", true, "Route 7"},
      {EVENT_TESTDRIVE_INFO, "id||x", true, ""},
      {EVENT_START_TESTDRIVE, "Route 7", false, ""},
      {EVENT_INFO, "a|b", false, ""},
      {EVENT_INVALID, "a|b", false, ""},
  };
  for (const SplitCase& c : cases) {
    RdbEvent event;
    event.Type = static_cast<eventid_t>(c.type);
    event.Comment = c.comment;
    // The old content makes it visible when a refused call leaves the output untouched.
    std::string out = "previous";
    EXPECT_EQ(splitEventText(event, out), c.result) << c.type << " " << c.comment;
    EXPECT_EQ(out, c.out) << c.type << " " << c.comment;
  }
}

// ---- file-set-deleted events

TEST(SystemFileSetDeletedMessage, DecodesNameAndCycleRanges) {
  using Ranges = std::set<SystemFileSetDeletedMessage::CycleRange>;
  struct Case {
    const char* comment;
    const char* name;
    Ranges ranges;
  };
  // The first colon ends the name, and blanks separate the ranges. A single 7 becomes the range 7
  // to 7, and the set sorts the ranges and drops repeated ones. Tokens that are no number or too
  // large are skipped without ending the list: from "3  x 4-y 99999999999 5-6:ignored" remain 3 to
  // 3 and 5 to 6, and a second colon ends the ranges.
  const Case cases[] = {
      {"logs-a:1-5 7 9-10", "logs-a", Ranges{{1, 5}, {7, 7}, {9, 10}}},
      {"logs-a:7 7 1-5", "logs-a", Ranges{{1, 5}, {7, 7}}},
      {"no colon", "no colon", Ranges{}},
      {"set:", "set", Ranges{}},
      {"set:  3  x 4-y 99999999999 5-6:ignored", "set", Ranges{{3, 3}, {5, 6}}},
      {":1", "", Ranges{{1, 1}}},
  };
  for (const Case& c : cases) {
    const Bytes record = ngRecord({EVENT_FILE_SET_DELETED, 1, MD_NAS, c.comment, "", ""});
    std::unique_ptr<MessageBase> m = sysrec::decode(record);
    const auto& deleted = dynamic_cast<const SystemFileSetDeletedMessage&>(*m);
    EXPECT_EQ(deleted.getFileSetName(), c.name) << c.comment;
    EXPECT_EQ(deleted.getCycleRanges(), c.ranges) << c.comment;
    const auto copy = deleted.clone();
    EXPECT_EQ(dynamic_cast<const SystemFileSetDeletedMessage&>(*copy).getCycleRanges(), c.ranges);
    // The comment goes out as it came in, with the tokens the range parser skipped, so the bytes
    // match even where the ranges hold less than the text.
    EXPECT_EQ(sysrec::written(deleted), record);
  }
}

}  // namespace

}  // namespace SystemNgEventMessageTest
