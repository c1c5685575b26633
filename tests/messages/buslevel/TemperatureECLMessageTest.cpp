/*
 * Builds binary temperature and ECL records byte by byte, decodes them through the messages'
 * create functions, and checks fields, text line and the bytes written back. Decoding cases are
 * tables fed to parameterized tests, while refusals, equality and channel keys have plain tests.
 * The sizes follow one rule: a record has a 14-byte header, and the reported length leaves out the
 * two-byte length word, so a payload of n bytes gives length 12 + n and n + 14 bytes in all. A
 * refusal is compared by code, text and offending value.
 */
#include "messages/buslevel/ECLMessage.h"
#include "messages/buslevel/TemperatureMessage.h"

#include <gtest/gtest.h>

#include <string>

#include "MessageTestCodec.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageIds.h"

namespace TemperatureECLMessageTest {

using namespace msgtest;

namespace {

constexpr uint64_t kTime = 1'781'529'502'123'456;

// ---- temperature

struct TemperatureCase {
  // Becomes the test's name suffix through the lambda at the instantiation, so it must be unique
  // in the table and hold no spaces or punctuation.
  const char* name;
  Bytes payload;
  int16_t temperature;
  const char* body;
};

class TemperatureDecode : public ::testing::TestWithParam<TemperatureCase> {};

TEST_P(TemperatureDecode, FieldsTextAndBytesBack) {
  const TemperatureCase& c = GetParam();
  const Bytes record = buildRecord(MSGID_TEMPERATURE, kTime, c.payload, 0x0506);
  const auto message = decode(&TemperatureMessage::create, record);
  // The cast to a reference throws std::bad_cast if the factory made another type, which fails the
  // test before a field is read.
  const auto& temperature = dynamic_cast<const TemperatureMessage&>(*message);
  EXPECT_EQ(temperature.getTemperature(), c.temperature);
  EXPECT_EQ(temperature.getFlagWord(), 0x0506);
  // 12 header bytes after the length word plus the two-byte reading.
  EXPECT_EQ(temperature.getLength(), 14u);
  EXPECT_EQ(lineBody(temperature), c.body);
  EXPECT_EQ(written(temperature), record);
}

// The reading is a signed 16-bit value, high byte first: 0xFF 0xF6 is 0xFFF6, or -10, and 0x80
// 0x00 is the lowest value, -32768. The literals are split before "C " because C is a hex digit
// and would otherwise be read as part of the \xB0 escape.
INSTANTIATE_TEST_SUITE_P(Readings, TemperatureDecode,
                         ::testing::Values(TemperatureCase{"BelowZero", {0xFF, 0xF6}, -10, "  TEMPERATURE | -10 \xC2\xB0" "C "},
                                           TemperatureCase{"AboveZero", {0x00, 0x19}, 25, "  TEMPERATURE | 25 \xC2\xB0" "C "},
                                           TemperatureCase{"Coldest", {0x80, 0x00}, -32768,
                                                           "  TEMPERATURE | -32768 \xC2\xB0" "C "},
                                           TemperatureCase{"Zero", {0x00, 0x00}, 0, "  TEMPERATURE | 0 \xC2\xB0" "C "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TemperatureMessage, RecordWithoutTheReadingIsRefused) {
  const Bytes whole = buildRecord(MSGID_TEMPERATURE, kTime, {0xFF, 0xF6});
  for (size_t n = 0; n < whole.size(); ++n) {
    Bytes cut(whole.begin(), whole.begin() + n);
    // Without this the length word would still announce the whole record, and the refusal could
    // come from that mismatch instead of the missing reading. Cuts of 0 and 1 byte have no room
    // for the word.
    if (n >= 2) writeUInt16BE(cut.data(), static_cast<uint16_t>(n - 2));  // a length word that agrees
    const Failure f = failure(&TemperatureMessage::create, cut);
    EXPECT_EQ(f.code, 3) << n;
    EXPECT_EQ(f.text, "TemperatureMessage too short") << n;
  }
  expectTruncationSafe(whole);
  expectRecordRoundTrip(buildRecord(MSGID_TEMPERATURE, kTime, {0x80, 0x01}, 0x7777));
}

TEST(TemperatureMessage, EqualityIsTheReading) {
  const TemperatureMessage t(-10, kTime);
  // The time stamp takes no part in equality, so a reading taken one microsecond later is still
  // equal.
  EXPECT_TRUE(t.equals(TemperatureMessage(-10, kTime + 1)));
  EXPECT_TRUE(t.equals(*t.clone()));
  EXPECT_FALSE(t.equals(TemperatureMessage(10, kTime)));
  EXPECT_FALSE(t.equals(ECLMessage(ECL_START, 0, 0, kTime)));
  EXPECT_EQ(t.getChannelName(), "LOGGER INTERN");
  EXPECT_EQ(t.getChannelKey(), -1);
}

// ---- ECL

Bytes eclShort(uint8_t kind, uint16_t value) {
  // Short layout, three bytes: kind and 16-bit value. Records built from it give length 15.
  Bytes b{kind};
  append16(b, value);
  return b;
}

// Long layout, eight bytes: kind, a reserved byte, 16-bit value and 32-bit extended value. The
// reserved byte is a parameter so that a case can show it survives being written back.
Bytes eclLong(uint8_t kind, uint8_t reserved, uint16_t value, uint32_t extValue) {
  Bytes b{kind, reserved};
  append16(b, value);
  append32(b, extValue);
  return b;
}

// The payload holds the raw value and the value field what the getter returns after masking, so
// the two may differ. The extended value is expected to be 0 for short-layout kinds.
struct EclCase {
  const char* name;
  Bytes payload;
  int32_t kind;
  uint16_t value;
  uint32_t extValue;
  const char* body;
};

class EclDecode : public ::testing::TestWithParam<EclCase> {};

TEST_P(EclDecode, FieldsTextAndBytesBack) {
  const EclCase& c = GetParam();
  const auto message = decode(&ECLMessage::create, buildRecord(MSGID_ECL, kTime, c.payload, 0x0708));
  const auto& ecl = dynamic_cast<const ECLMessage&>(*message);
  EXPECT_EQ(ecl.getEclMsgType(), c.kind);
  EXPECT_EQ(ecl.getEclValue(), c.value);
  EXPECT_EQ(ecl.getEclExtValue(), c.extValue);
  EXPECT_EQ(ecl.getFlagWord(), 0x0708);
  EXPECT_EQ(lineBody(ecl), c.body);
  // Written back as it came: reserved bytes and bits the values mask off included.
  EXPECT_EQ(ecl.getLength(), 12 + c.payload.size());
  EXPECT_EQ(written(ecl), buildRecord(MSGID_ECL, kTime, c.payload, 0x0708));
}

// STP keeps the low 5 bits of the value (0x00FF reads as 0x1F) and STR the low 7 (0xFF86 reads as
// 0x06). STR then splits its value: 0x7D is node 0x7D >> 2 = 0x1F, with bit 1 clear for E and bit
// 0 set for O. EWU and UNDEF_PULSE print the extended value and leave the 16-bit value out of the
// text.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EclDecode,
    ::testing::Values(
        EclCase{"Wakeup", eclShort(0, 0), 0, 0, 0, "  ECL MESSAGE | [ECL_WAKEUP] 0"},
        EclCase{"ErrorValue", eclShort(2, 0x1234), 2, 0x1234, 0, "  ECL MESSAGE | [ECL_ERROR] 4660"},
        EclCase{"Result", eclShort(5, 0xFFFF), 5, 0xFFFF, 0, "  ECL MESSAGE | [ECL_RESULT] 65535"},
        EclCase{"EwuReservedByteKept", eclLong(6, 0x55, 0x0102, 123456), 6, 0x0102, 123456,
                "  ECL MESSAGE | [ECL_EWU] 123456"},
        EclCase{"Stwu", eclLong(7, 0, 0, 0xFFFFFFFF), 7, 0, 0xFFFFFFFF, "  ECL MESSAGE | [ECL_STWU] 4294967295"},
        EclCase{"StpParameterMasked", eclLong(8, 0, 0x00FF, 9), 8, 0x1F, 9,
                "  ECL MESSAGE | [ECL_STP] Parameter: 0x1f - 9"},
        EclCase{"StpSmallParameterPadded", eclLong(8, 0, 0x0003, 17), 8, 0x03, 17,
                "  ECL MESSAGE | [ECL_STP] Parameter: 0x03 - 17"},
        EclCase{"StrNodeAndFlags", eclLong(9, 0, 0x007D, 1000), 9, 0x7D, 1000,
                "  ECL MESSAGE | [ECL_STR] Node: 0x1f; E: 0; O: 1 - 1000"},
        EclCase{"StrMasked", eclLong(9, 0, 0xFF86, 0), 9, 0x06, 0, "  ECL MESSAGE | [ECL_STR] Node: 0x01; E: 1; O: 0 - 0"},
        EclCase{"UndefinedPulse", eclLong(10, 0, 0xABCD, 77), 10, 0xABCD, 77, "  ECL MESSAGE | [ECL_UNDEF_PULSE] 77"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ECLMessage, RefusedRecords) {
  struct Case {
    const char* name;
    Bytes record;
    int code;
    const char* text;
    int value;
  };
  const Bytes kind2 = eclShort(2, 1);
  const Bytes kind6 = eclLong(6, 0, 1, 2);
  // The kind is checked before the bytes behind it: kind 11 with nothing after it gives code 2 and
  // the value 11, not the "too short" of code 3. For a known kind the layout decides how much must
  // follow, so kind 6 with three payload bytes is refused although kind 2 would accept them.
  const Case cases[] = {
      {"HeaderAlone", buildRecord(MSGID_ECL, kTime, {}), 3, "ECLMessage too short", 0},
      {"KindEleven", buildRecord(MSGID_ECL, kTime, eclShort(11, 0)), 2, "eclMsg_t", 11},
      {"KindElevenAlone", buildRecord(MSGID_ECL, kTime, {11}), 2, "eclMsg_t", 11},
      {"KindTwoWithoutWholeValue", buildRecord(MSGID_ECL, kTime, Bytes(kind2.begin(), kind2.end() - 1)), 3,
       "ECLMessage too short", 0},
      {"KindSixWithoutWholeExtValue", buildRecord(MSGID_ECL, kTime, Bytes(kind6.begin(), kind6.end() - 1)), 3,
       "ECLMessage too short", 0},
      // A short-layout record given a long-layout kind.
      {"KindSixInShortLayout", buildRecord(MSGID_ECL, kTime, eclShort(6, 1)), 3, "ECLMessage too short", 0},
  };
  for (const Case& c : cases) {
    const Failure f = failure(&ECLMessage::create, c.record);
    EXPECT_EQ(f.code, c.code) << c.name;
    EXPECT_EQ(f.text, c.text) << c.name;
    EXPECT_EQ(f.value, c.value) << c.name;
  }
  const Bytes whole = buildRecord(MSGID_ECL, kTime, eclShort(2, 1));
  // Cut to the bare header while the length word still says 15, unlike the first table row, whose
  // length word agrees with its empty payload.
  EXPECT_EQ(failure(&ECLMessage::create, Bytes(whole.begin(), whole.begin() + 14)).code, 3);
  // Code 0 means that nothing was refused.
  EXPECT_EQ(failure(&ECLMessage::create, whole).code, 0);
  EXPECT_EQ(whole.size(), 17u);
}

TEST(ECLMessage, TruncationSweepAndRoundTrips) {
  // STP and STR values here fill their masks exactly, 0x1F and 0x7F, so nothing is masked off;
  // bits beyond the masks are covered by the decoding table.
  for (const Bytes& payload : {eclShort(0, 0), eclShort(4, 0xFFFF), eclLong(6, 0, 1, 2), eclLong(8, 0, 0x1F, 3),
                               eclLong(9, 0, 0x7F, 4), eclLong(10, 0, 0xFFFF, 0xFFFFFFFF)}) {
    expectTruncationSafe(buildRecord(MSGID_ECL, kTime, payload, 0x0101));
    expectRecordRoundTrip(buildRecord(MSGID_ECL, kTime, payload, 0x0101));
  }
}

TEST(ECLMessage, ConstructorMasksAndLengths) {
  // The constructor masks as the decoder does, by kind, and UNDEF_PULSE keeps all 16 bits.
  EXPECT_EQ(ECLMessage(ECL_STP, 0xFFFF, 0, kTime).getEclValue(), 0x1F);
  EXPECT_EQ(ECLMessage(ECL_STR, 0xFFFF, 0, kTime).getEclValue(), 0x7F);
  EXPECT_EQ(ECLMessage(ECL_UNDEF_PULSE, 0xFFFF, 0, kTime).getEclValue(), 0xFFFF);
  const ECLMessage wakeup(ECL_WAKEUP, 1, 0, kTime);
  EXPECT_EQ(wakeup.getLength(), 15u);
  EXPECT_EQ(written(wakeup).size(), 17u);
  const ECLMessage ewu(ECL_EWU, 1, 2, kTime);
  EXPECT_EQ(ewu.getLength(), 20u);
  EXPECT_EQ(written(ewu).size(), 22u);
}

TEST(ECLMessage, EqualityChannelAndUnknownKind) {
  ECLMessage ecl(ECL_STR, 0x7D, 1000, kTime);
  // Equality compares kind, value and extended value but not the time stamp.
  EXPECT_TRUE(ecl.equals(ECLMessage(ECL_STR, 0x7D, 1000, kTime + 5)));
  EXPECT_TRUE(ecl.equals(*ecl.clone()));
  EXPECT_FALSE(ecl.equals(ECLMessage(ECL_STP, 0x7D, 1000, kTime)));
  EXPECT_FALSE(ecl.equals(ECLMessage(ECL_STR, 0x7C, 1000, kTime)));
  EXPECT_FALSE(ecl.equals(ECLMessage(ECL_STR, 0x7D, 1001, kTime)));
  EXPECT_FALSE(ecl.equals(TemperatureMessage(0, kTime)));

  ecl.setModuleIndex(3);
  EXPECT_EQ(ecl.getChannelName(), "ECL");
  EXPECT_EQ(ecl.getChannelKey(), makeChannelKey(BUSID_ECL, 0, 3));
  // The ECL key has a fixed channel of 0, so shifting must leave it alone; the module index still
  // tells two sources apart.
  ecl.shiftChannel(4);
  EXPECT_EQ(ecl.getChannelKey(), makeChannelKey(BUSID_ECL, 0, 3));

  // A kind that no record carries prints in the unknown-value form.
  EXPECT_EQ(lineBody(ECLMessage(11, 5, 0, kTime)), "  ECL MESSAGE | [<unknown: 0xb>] ");
}

}  // namespace

}  // namespace TemperatureECLMessageTest
