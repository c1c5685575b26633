/*
 * Checks how one kind of trace record is decoded from bytes, shown as text, changed through
 * setters and written back. Small builders put together the payload of each item kind, metaRecord
 * wraps it in a full record, and the decoding helpers turn that into a message object. Most checks
 * then compare the bytes written with the bytes read, because an untouched record has to come back
 * exactly as it was. The remaining tests cover lengths, refused input, writer limits, equality and
 * the state of an output stream after printing.
 */
#include "messages/system/TraceFileMetaInfoMessage.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

#include "MessageTestCodec.h"
#include "messages/core/MessageIds.h"

namespace TraceFileMetaInfoMessageTest {

using namespace msgtest;

namespace {

using Meta = TraceFileMetaInfoMessage;

// The size goes into a single byte, so texts passed here must stay at 255 characters or fewer; 256
// would wrap to 0. The bytes are taken by value, which lets callers pass a literal prefix such as
// {1}.
Bytes withText(Bytes b, const std::string& text) {
  append8(b, static_cast<uint8_t>(text.size()));
  appendText(b, text);
  return b;
}

// Item kind 0: the kind byte and two 64-bit times, 17 bytes in all.
Bytes timeSpan(uint64_t start, uint64_t end) {
  Bytes b{0};
  append64(b, start);
  append64(b, end);
  return b;
}

Bytes cascading(uint8_t type, uint64_t offset) {
  Bytes b{4, type};
  append64(b, offset);
  return b;
}

// The index is stored for every event type, though the text line shows it only for a marker, as
// the cases MarkerEventShowsIndex and OtherEventHasNoIndex prove.
Bytes event(uint8_t type, uint64_t time, uint32_t index, const std::string& text) {
  Bytes b{6, type};
  append64(b, time);
  append32(b, index);
  return withText(b, text);
}

// The time stamp is fixed, so two records built from the same payload and flag word are equal byte
// for byte and can serve as the expected output.
Bytes metaRecord(const Bytes& payload, uint16_t flagWord = 0) { return buildRecord(MSGID_METAINFO, 2'500'000, payload, flagWord); }

// The name becomes part of the test name, so it must be unique in the list and hold only letters,
// digits and underscores.
struct MetaCase {
  const char* name;
  Bytes payload;
  const char* body;  // text line without date and time
};

class MetaDecode : public ::testing::TestWithParam<MetaCase> {};

TEST_P(MetaDecode, TextAndBytesBack) {
  const MetaCase& c = GetParam();
  const auto message = decode(&Meta::create, metaRecord(c.payload, 0x0505));
  // A cast to a reference throws on a wrong type, so a record decoded to another message class
  // fails here and not in a later getter.
  const auto& meta = dynamic_cast<const Meta&>(*message);
  EXPECT_EQ(meta.getMetaType(), c.payload[0]);
  EXPECT_EQ(meta.getFlagWord(), 0x0505);
  EXPECT_EQ(meta.getTimeStamp(), 2'500'000u);
  EXPECT_EQ(lineBody(meta), c.body);
  // Written back as it came: a converter passing the record through must not change it.
  EXPECT_EQ(written(meta), metaRecord(c.payload, 0x0505));
}

// Times count microseconds from 1970: 86'400'000'123 is one day plus 123, printed as 1970-01-02
// 00:00:00.000123. Channel numbers are stored from zero and shown from one, so the byte 255 must
// print as #256 without wrapping. The mainboard number is unsigned and has its high byte first,
// hence 4294967294 for FF FF FF FE.
INSTANTIATE_TEST_SUITE_P(
    Items, MetaDecode,
    ::testing::Values(
        MetaCase{"TimeSpan", timeSpan(86'400'000'123, 86'401'500'000),
                 "  META INFO   | [TIME SPAN] start time = 1970-01-02 00:00:00.000123, end time = 1970-01-02 "
                 "00:00:01.500000"},
        MetaCase{"TimeZone", withText({1}, "Europe/Berlin"), "  META INFO   | [TIME ZONE] Europe/Berlin"},
        MetaCase{"EmptyTimeZone", withText({1}, ""), "  META INFO   | [TIME ZONE] "},
        MetaCase{"Mainboard", {2, 0xFF, 0xFF, 0xFF, 0xFE}, "  META INFO   | [MAINBOARD] 4294967294"},
        MetaCase{"ConfigBackup", withText({3}, "cfg_0815.zip"), "  META INFO   | [CFG_BCKP] cfg_0815.zip"},
        MetaCase{"Cascading", cascading(2, 1'234'567'890'123ULL),
                 "  META INFO   | [CASCADING] type = SLAVE, offset = 1234567890123"},
        MetaCase{"CascadingUnknownRole", cascading(9, 0), "  META INFO   | [CASCADING] type = <unknown: 0x9>, offset = 0"},
        // The data byte is a flag: 7 reads as true and is written back as 7.
        MetaCase{"ChannelDataByteIsFlag", withText({5, 1, 0, 0, 7}, "Body CAN"),
                 "  META INFO   | [CHANNEL] CAN #1 (Body CAN) : DATA"},
        MetaCase{"MostChannelShowsFrameKind", withText({5, 8, 3, 1, 0}, "Ring"),
                 "  META INFO   | [CHANNEL] MOST150 CTRL (Ring) : NO DATA"},
        MetaCase{"Channel256", withText({5, 2, 255, 0, 0}, ""), "  META INFO   | [CHANNEL] Serial #256 () : NO DATA"},
        MetaCase{"MarkerEventShowsIndex", event(3, 1'000'000, 42, "lap"),
                 "  META INFO   | [EVENT] MARKER #42 1970-01-01 00:00:01.000000 lap"},
        MetaCase{"OtherEventHasNoIndex", event(1, 2'000'000, 42, ""),
                 "  META INFO   | [EVENT] STARTUP 1970-01-01 00:00:02.000000"},
        MetaCase{"UnnamedEvent", event(200, 0, 0, "x"), "  META INFO   | [EVENT] INVALID 1970-01-01 00:00:00.000000 x"},
        MetaCase{"FilteredData", {7, 1}, "  META INFO   | [DATA_MIX_MODE] data mix mode: FILTERED_DATA"},
        MetaCase{"UndefinedMixMode", {7, 2}, "  META INFO   | [DATA_MIX_MODE] data mix mode: UNDEF (2)"},
        // Bytes behind the item are no part of it, but stay in the record.
        MetaCase{"BytesBehindTheItem", {2, 0, 0, 0, 9, 0xAB, 0xCD}, "  META INFO   | [MAINBOARD] 9"}),
    [](const auto& info) { return std::string(info.param.name); });

// A changed item is written from its fields: the record read no longer says what it holds.
TEST(TraceFileMetaInfoMessage, ChangedItemIsWrittenFromItsFields) {
  auto meta = decodeAs<Meta>(&Meta::create, metaRecord(withText({5, 1, 0, 0, 7}, "Body CAN"), 0x0505));
  ASSERT_NE(meta, nullptr);
  // The flag byte 7 has become a plain true in this struct, so writing from the fields would give
  // 1. Setting equal fields must therefore keep the bytes that were read.
  metaChannel_t channel = meta->getChannel();
  meta->setChannel(channel);  // the same fields: still written as read
  EXPECT_EQ(written(*meta), metaRecord(withText({5, 1, 0, 0, 7}, "Body CAN"), 0x0505));
  // Now a field really differs, and the last byte before the text turns from 7 into 0 while the
  // flag word stays.
  channel.hasData = false;
  meta->setChannel(channel);
  EXPECT_EQ(written(*meta), metaRecord(withText({5, 1, 0, 0, 0}, "Body CAN"), 0x0505));
  // Changing the kind also drops the bytes read. The mainboard number was never set, so its
  // default of 0 is written.
  meta->setMetaType(Meta::META_MAINBOARD);
  EXPECT_EQ(written(*meta), metaRecord({2, 0, 0, 0, 0}, 0x0505));
}

TEST(TraceFileMetaInfoMessage, LengthsOfTheKinds) {
  // The payload has 17 bytes and the record 31, which leaves 14 for the rest. The length word does
  // not count its own two bytes: 31 - 2 = 29.
  const Bytes record = metaRecord(timeSpan(1, 2));
  EXPECT_EQ(record.size(), 31u);
  EXPECT_EQ(readUInt16BE(record.data()), 29);
  // One message holds the fields of all kinds side by side; the kind only selects which of them
  // are measured and written. That is why everything can be set once before the loop.
  Meta meta(0, Meta::META_TIME_ZONE);
  meta.setTimeZone("UTC");
  meta.setConfigBackup("abcdefgh");
  meta.setChannel(metaChannel_t{1, 0, 0, true, "ab"});
  meta.setEvent(metaEvent_t{3, 0, 0, "abcd"});
  // Indexed by kind. Each length is 12 bytes of header after the length word plus the item: kind 1
  // with "UTC" gives 12 + 1 + 1 + 3 = 17, kind 5 with "ab" gives 12 + 5 + 1 + 2 = 20. Kinds 8 and
  // 9 are unknown and have just the kind byte, 13.
  const uint32_t expected[] = {29, 17, 17, 22, 22, 20, 31, 14, 13, 13};
  for (int32_t kind = 0; kind <= 9; ++kind) {
    meta.setMetaType(kind);
    EXPECT_EQ(meta.getLength(), expected[kind]) << kind;
    EXPECT_EQ(written(meta).size(), expected[kind] + 2u) << kind;  // the length word never lies
  }
  // An unknown kind can be set and written, although the same kind is refused when read. No item
  // follows it, so the last byte of the record is the kind itself.
  meta.setMetaType(8);
  EXPECT_EQ(lineBody(meta), "  META INFO   | [<unknown: 0x8>] ");
  Bytes bytes = written(meta);
  EXPECT_EQ(bytes.back(), 8);
}

TEST(TraceFileMetaInfoMessage, RefusedRecords) {
  for (uint8_t kind : {8, 255}) {
    // Code 2 stands for an unknown kind and carries the offending value; code 3 below stands for
    // missing bytes.
    const Failure f = failure(&Meta::create, metaRecord({kind}));
    EXPECT_EQ(f.code, 2);
    EXPECT_EQ(f.text, "metatype_t");
    EXPECT_EQ(f.value, kind);
  }
  // Every kind cut short of its item, and texts longer than the bytes that follow.
  const Bytes items[] = {timeSpan(1, 2), withText({1}, "CET"), {2, 0, 0, 0, 1}, withText({3}, "b.zip"),
                         cascading(1, 5), withText({5, 1, 0, 0, 1}, "n"), event(3, 1, 2, "t"), {7, 0}};
  for (const Bytes& item : items) {
    // Starts at 0, where even the kind byte is missing, and stops one byte before the complete
    // item.
    for (size_t n = 0; n < item.size(); ++n) {
      const Failure f = failure(&Meta::create, metaRecord(Bytes(item.begin(), item.begin() + n)));
      EXPECT_EQ(f.code, 3) << static_cast<int>(item[0]) << " cut to " << n;
      EXPECT_EQ(f.text, "TraceFileMetaInfoMessage too short");
    }
  }
  // The length byte claims 4 characters while only the 3 of "CET" follow.
  Bytes lying = withText({1}, "CET");
  lying[1] = 4;
  EXPECT_EQ(failure(&Meta::create, metaRecord(lying)).code, 3);
}

TEST(TraceFileMetaInfoMessage, TruncationSweepAndRoundTrip) {
  // One item for each known kind from 0 to 7, the same list as in RefusedRecords; a new kind needs
  // an entry in both.
  const Bytes items[] = {timeSpan(1, 2), withText({1}, "CET"), {2, 0, 0, 0, 1}, withText({3}, "b.zip"),
                         cascading(1, 5), withText({5, 1, 0, 0, 1}, "n"), event(3, 1, 2, "t"), {7, 0}};
  for (const Bytes& item : items) {
    expectTruncationSafe(metaRecord(item));
    expectRecordRoundTrip(metaRecord(item, 0x0909));
  }
}

TEST(TraceFileMetaInfoMessage, WriterRefusesShortCapacityAndLongTexts) {
  Meta meta(1, Meta::META_CFG_BCKP);
  meta.setConfigBackup(std::string(255, 'c'));
  // 14 bytes outside the payload, the kind byte and the length byte make the 16.
  EXPECT_EQ(written(meta).size(), 255u + 16);
  Bytes buffer(400, 0xEE);
  uint8_t* cursor = buffer.data();
  // getLength() leaves out the two bytes of the length word, so a capacity of getLength() + 1 is
  // one byte short. A refusal returns 0 and must not move the cursor.
  EXPECT_EQ(meta.writeToByteArray(cursor, meta.getLength() + 1, false), 0u);
  EXPECT_EQ(cursor, buffer.data());
  // One byte more than the length byte can say is refused, whichever kind holds the text.
  meta.setConfigBackup(std::string(256, 'c'));
  meta.setTimeZone(std::string(256, 'z'));
  meta.setChannel(metaChannel_t{1, 0, 0, false, std::string(256, 'n')});
  meta.setEvent(metaEvent_t{1, 0, 0, std::string(256, 'e')});
  // The largest of these records would need 285 bytes and the buffer has 400, so the refusal can
  // only come from the text length. The untouched 0xEE shows that the first byte was not written
  // before the check.
  for (int32_t kind : {1, 3, 5, 6}) {
    meta.setMetaType(kind);
    EXPECT_EQ(meta.writeToByteArray(cursor, buffer.size(), false), 0u) << kind;
    EXPECT_EQ(cursor, buffer.data());
    EXPECT_EQ(buffer[0], 0xEE);
  }
  meta.setMetaType(Meta::META_MAINBOARD);  // the long texts are not written by this kind
  // The result is the value of the length word, 17, not the 19 bytes the record takes up.
  EXPECT_EQ(meta.writeToByteArray(cursor, buffer.size(), false), 17u);
}

TEST(TraceFileMetaInfoMessage, EqualityIgnoresKindAndTimeStamp) {
  const Meta zone(1, Meta::META_TIME_ZONE), span(2, Meta::META_TIME_SPAN);
  EXPECT_TRUE(zone.equals(span));
  Meta changed = span;
  // Starts from a message with default fields, applies one change and compares it with the equally
  // default zone. Each change must set a value other than the default, or it would prove nothing.
  const auto differs = [&](auto change) {
    Meta m(5, Meta::META_EVENT);
    change(m);
    return !m.equals(zone);
  };
  EXPECT_TRUE(differs([](Meta& m) { m.setStartTime(1); }));
  EXPECT_TRUE(differs([](Meta& m) { m.setEndTime(1); }));
  EXPECT_TRUE(differs([](Meta& m) { m.setTimeZone("x"); }));
  EXPECT_TRUE(differs([](Meta& m) { m.setMainboard(1); }));
  EXPECT_TRUE(differs([](Meta& m) { m.setConfigBackup("x"); }));
  EXPECT_TRUE(differs([](Meta& m) { m.setCascading(metaCascading_t{0, 1}); }));
  EXPECT_TRUE(differs([](Meta& m) { m.setCascading(metaCascading_t{1, 0}); }));
  EXPECT_TRUE(differs([](Meta& m) { m.setChannel(metaChannel_t{0, 0, 0, true, ""}); }));
  EXPECT_TRUE(differs([](Meta& m) { m.setChannel(metaChannel_t{0, 0, 1, false, ""}); }));
  EXPECT_TRUE(differs([](Meta& m) { m.setChannel(metaChannel_t{0, 1, 0, false, ""}); }));
  EXPECT_TRUE(differs([](Meta& m) { m.setChannel(metaChannel_t{1, 0, 0, false, ""}); }));
  EXPECT_TRUE(differs([](Meta& m) { m.setChannel(metaChannel_t{0, 0, 0, false, "n"}); }));
  EXPECT_TRUE(differs([](Meta& m) { m.setEvent(metaEvent_t{1, 0, 0, ""}); }));
  EXPECT_TRUE(differs([](Meta& m) { m.setEvent(metaEvent_t{0, 1, 0, ""}); }));
  EXPECT_TRUE(differs([](Meta& m) { m.setEvent(metaEvent_t{0, 0, 1, ""}); }));
  EXPECT_TRUE(differs([](Meta& m) { m.setEvent(metaEvent_t{0, 0, 0, "t"}); }));
  EXPECT_TRUE(differs([](Meta& m) { m.setDataMixMode(1); }));
  // The flag word is left out of the comparison as well, like the kind and the time stamp.
  EXPECT_FALSE(differs([](Meta& m) { m.setFlagWord(3); }));
  changed.setTimeZone("CET");
  const Meta moved(std::move(changed));
  EXPECT_EQ(moved.getTimeZone(), "CET");
  EXPECT_TRUE(moved.clone()->equals(moved));
  // No channel was set on this message, so these are the answers for the default channel.
  EXPECT_EQ(moved.getChannelName(), "LOGGER INTERN");
  EXPECT_EQ(moved.getChannelKey(), -1);
}

TEST(TraceFileMetaInfoMessage, PrintLeavesStreamAsItWas) {
  Meta meta(1, Meta::META_CHANNEL);
  meta.setChannel(metaChannel_t{1, 9, 0, true, "x"});
  std::ostringstream ss;
  // Printing must not pick up the caller's settings: in hex, channel 10 would read "#a".
  ss << std::hex << std::setfill('*') << meta;
  EXPECT_NE(ss.str().find("CAN #10 (x)"), std::string::npos);
  const size_t end = ss.str().size();
  // The caller's hex mode and fill character must still hold afterwards, so 255 gives "ff" and 1
  // in a width of 4 gives "***1".
  ss << 255 << std::setw(4) << 1;
  EXPECT_EQ(ss.str().substr(end), "ff***1");
  EXPECT_EQ(meta.toString(), printed(meta));
}

}  // namespace

}  // namespace TraceFileMetaInfoMessageTest
