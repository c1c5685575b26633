/*
 * Pins the payload bytes, decoded fields, validity and printed text of three requests:
 * reconfiguration, audio file and calibration data. For each request a helper builds a field
 * check, and tables pair it with a constructor call or received bytes and with the expected text.
 * Further tests cut a complete payload at its prefixes and pass values too long for their length
 * fields, which the constructors must answer with std::length_error. The three formats treat
 * missing or surplus bytes differently, so a rule seen in one section does not carry over to the
 * next.
 */
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "HandWrittenRequestSupport.h"
#include "protocol/QDPRequestReConfig.h"
#include "protocol/QDPRequestSetAudioFile.h"
#include "protocol/QDPRequestSetCalibrationData.h"

namespace {

using hwtest::Bytes;
using hwtest::join;
using hwtest::text;

// ---- reconfiguration

using ReConfig = QDPRequestReConfig;

// The capture by value copies the strings behind the reference parameters, so the returned check
// does not depend on the caller's arguments staying alive.
hwtest::FieldCheck<ReConfig> reconfigFields(uint8_t type, uint8_t flags, bool rm, bool temp, const std::string& path,
                                            const std::string& extra) {
  return [=](const ReConfig& r) {
    EXPECT_EQ(r.getType(), type);
    EXPECT_EQ(r.getFlags(), flags);
    EXPECT_EQ(r.rm(), rm);
    EXPECT_EQ(r.temp(), temp);
    EXPECT_EQ(r.getPath(), path);
    EXPECT_EQ(r.getExtraText(), extra);
  };
}

// The payload is a type byte, a flags byte (1 for rm, 2 for temp) and the path behind a length
// byte. The second text follows in the same form, but when it is empty its length byte is left out
// too. Type 7 with temp, "a" and "b" thus gives 07 02 01 61 01 62.
TEST(QDPRequestReConfig, EncodesTypeFlagsAndTexts) {
  hwtest::expectEncodes<ReConfig>(
      "QDPID_RECONFIG", false,
      {
          {"zip without second text", [] { return ReConfig(1, false, false, "cfg.zip", ""); },
           join({{0x01, 0x00, 0x07}, text("cfg.zip")}), reconfigFields(1, 0, false, false, "cfg.zip", ""),
           "[type=zip] [rm=false] [temp=false] [cfg.zip]"},
          {"zip with second text", [] { return ReConfig(1, false, false, "cfg.zip", "X"); },
           join({{0x01, 0x00, 0x07}, text("cfg.zip"), {0x01, 0x58}}),
           reconfigFields(1, 0, false, false, "cfg.zip", "X"), "[type=zip] [rm=false] [temp=false] [cfg.zip] [X]"},
          {"short name", [] { return ReConfig(1, false, false, "a.zip"); },
           {0x01, 0x00, 0x05, 0x61, 0x2E, 0x7A, 0x69, 0x70}, reconfigFields(1, 0, false, false, "a.zip", ""),
           "[type=zip] [rm=false] [temp=false] [a.zip]"},
          {"folder, both flags", [] { return ReConfig(0, true, true, "/data/cfg", ""); },
           join({{0x00, 0x03, 0x09}, text("/data/cfg")}), reconfigFields(0, 3, true, true, "/data/cfg", ""),
           "[type=folder] [rm=true] [temp=true] [/data/cfg]"},
          {"rm temp, empty path", [] { return ReConfig(2, true, false, "", ""); }, {0x02, 0x01, 0x00},
           reconfigFields(2, 1, true, false, "", ""), "[type=rm temp] [rm=true] [temp=false] []"},
          {"unknown type", [] { return ReConfig(7, false, true, "a", "b"); }, {0x07, 0x02, 0x01, 0x61, 0x01, 0x62},
           reconfigFields(7, 2, false, true, "a", "b"), "[type=unknown] [rm=false] [temp=true] [a] [b]"},
          {"longest texts", [] { return ReConfig(1, false, false, std::string(255, 'p'), std::string(255, 'e')); },
           join({{0x01, 0x00, 0xFF}, Bytes(255, 'p'), {0xFF}, Bytes(255, 'e')}),
           reconfigFields(1, 0, false, false, std::string(255, 'p'), std::string(255, 'e')),
           "[type=zip] [rm=false] [temp=false] [" + std::string(255, 'p') + "] [" + std::string(255, 'e') + "]"},
      });
}

// Fields read before the data breaks off are kept, but the request is invalid: a path length of 5
// with one byte behind it leaves the type at 1 and the path empty. A second text that starts must
// also be complete. The flags byte is stored whole: 0xFD has bit 0 set and bit 1 clear, giving rm
// without temp, while getFlags still returns 0xFD.
TEST(QDPRequestReConfig, DecodesReceivedPayloads) {
  hwtest::expectDecodes<ReConfig>(
      "QDPID_RECONFIG", false,
      {
          {"empty", {}, false, reconfigFields(0, 0, false, false, "", ""),
           "[type=folder] [rm=false] [temp=false] []"},
          {"type and flags only", {0x01, 0x00}, false, reconfigFields(1, 0, false, false, "", ""),
           "[type=zip] [rm=false] [temp=false] []"},
          {"path past the end", {0x01, 0x00, 0x05, 0x61}, false, reconfigFields(1, 0, false, false, "", ""),
           "[type=zip] [rm=false] [temp=false] []"},
          {"second text past the end", {0x01, 0x00, 0x01, 0x61, 0x05, 0x62}, false,
           reconfigFields(1, 0, false, false, "a", ""), "[type=zip] [rm=false] [temp=false] [a]"},
          // Flag bits other than rm and temp are not read.
          {"other flag bits", {0x01, 0xFD, 0x00}, true, reconfigFields(1, 0xFD, true, false, "", ""),
           "[type=zip] [rm=true] [temp=false] []"},
          {"empty second text", {0x00, 0x00, 0x01, 0x61, 0x00}, true, reconfigFields(0, 0, false, false, "a", ""),
           "[type=folder] [rm=false] [temp=false] [a]"},
          {"tail ignored", {0x01, 0x00, 0x01, 0x61, 0x01, 0x62, 0xFF}, true,
           reconfigFields(1, 0, false, false, "a", "b"), "[type=zip] [rm=false] [temp=false] [a] [b]"},
      });
}

// The full payload has 12 bytes. Cut to 11, it ends in a length byte of 1 with no text behind it,
// so 11 is not listed with 10 as a valid length.
TEST(QDPRequestReConfig, EveryPrefixDecodesSafely) {
  // Ten bytes end after the path: the second text is optional.
  hwtest::expectPrefixes<ReConfig>(
      {{"with second text", join({{0x01, 0x00, 0x07}, text("cfg.zip"), {0x01, 0x58}}), {10}}});
}

// 255 characters are the most one length byte can state, as the longest row of the encoding table
// shows; 256 needs a ninth bit.
TEST(QDPRequestReConfig, TextsBeyondTheirLengthByteAreRefused) {
  EXPECT_THROW(ReConfig(1, false, false, std::string(256, 'p'), ""), std::length_error);
  EXPECT_THROW(ReConfig(1, false, false, "cfg.zip", std::string(256, 'e')), std::length_error);
}

// ---- audio file

using Audio = QDPRequestSetAudioFile;

hwtest::FieldCheck<Audio> audioFields(uint32_t time1, uint32_t time2, const std::string& text1,
                                      const std::string& text2) {
  return [=](const Audio& r) {
    EXPECT_EQ(r.getTime1(), time1);
    EXPECT_EQ(r.getTime2(), time2);
    EXPECT_EQ(r.getText1(), text1);
    EXPECT_EQ(r.getText2(), text2);
  };
}

// Two big-endian 32-bit times in seconds since 1970, 60 apart, hence 0x00 and 0x3C in the last
// bytes. The matching text is in UTC, so it must not vary with the time zone of the machine.
const Bytes kTimes{0x5F, 0x5E, 0x10, 0x00, 0x5F, 0x5E, 0x10, 0x3C};  // 1600000000, 1600000060
const char* const kTimesText = "2020-09-13 12:26:40,2020-09-13 12:27:40";

// Both times come first, then each text behind a two-byte length. Unlike in the reconfiguration
// request, an empty second text is still written, as 00 00, and printed as a pair of quotes, while
// an empty first text prints as nothing. UINT32_MAX prints as a date in 2106, which needs the time
// to be treated as unsigned.
TEST(QDPRequestSetAudioFile, EncodesTimesAndTexts) {
  hwtest::expectEncodes<Audio>(
      "QDPID_SET_AUDIO_FILE", false,
      {
          {"without second text", [] { return Audio(0, 60, "song.wav", ""); },
           join({{0, 0, 0, 0, 0, 0, 0, 0x3C, 0x00, 0x08}, text("song.wav"), {0x00, 0x00}}),
           audioFields(0, 60, "song.wav", ""), "[song.wav,1970-01-01 00:00:00,1970-01-01 00:01:00,\"\"]"},
          // A one-byte second text leaves three bytes behind the first: it is read all the same.
          {"one-byte second text", [] { return Audio(1600000000, 1600000060, "a", "X"); },
           join({kTimes, {0x00, 0x01, 0x61, 0x00, 0x01, 0x58}}), audioFields(1600000000, 1600000060, "a", "X"),
           std::string("[a,") + kTimesText + ",X]"},
          {"latest time", [] { return Audio(UINT32_MAX, 0, "", "long text"); },
           join({{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x09}, text("long text")}),
           audioFields(UINT32_MAX, 0, "", "long text"), "[,2106-02-07 06:28:15,1970-01-01 00:00:00,long text]"},
      });
}

// Validity depends on the times and the first text only. A second text that announces 5 bytes and
// has 1 is dropped and the request stays valid. With 4 bytes received, the first time is kept as
// 60 and the second stays 0.
TEST(QDPRequestSetAudioFile, DecodesReceivedPayloads) {
  hwtest::expectDecodes<Audio>(
      "QDPID_SET_AUDIO_FILE", false,
      {
          {"9 bytes", join({kTimes, {0x00}}), false, audioFields(1600000000, 1600000060, "", ""),
           std::string("[,") + kTimesText + ",\"\"]"},
          {"4 bytes", {0x00, 0x00, 0x00, 0x3C}, false, audioFields(60, 0, "", ""),
           "[,1970-01-01 00:01:00,1970-01-01 00:00:00,\"\"]"},
          {"first text only", join({kTimes, {0x00, 0x01, 0x61}}), true, audioFields(1600000000, 1600000060, "a", ""),
           std::string("[a,") + kTimesText + ",\"\"]"},
          {"first text past the end", join({kTimes, {0x00, 0x02, 0x61}}), false,
           audioFields(1600000000, 1600000060, "", ""), std::string("[,") + kTimesText + ",\"\"]"},
          {"second text past the end", join({kTimes, {0x00, 0x01, 0x61, 0x00, 0x05, 0x62}}), true,
           audioFields(1600000000, 1600000060, "a", ""), std::string("[a,") + kTimesText + ",\"\"]"},
          {"one byte behind the first text", join({kTimes, {0x00, 0x00, 0x00}}), true,
           audioFields(1600000000, 1600000060, "", ""), std::string("[,") + kTimesText + ",\"\"]"},
      });
}

// The payload is 8 + 3 + 3 = 14 bytes long. Below 11 the first text is incomplete, so those
// prefixes are invalid.
TEST(QDPRequestSetAudioFile, EveryPrefixDecodesSafely) {
  // From the end of the first text on, the second is optional.
  hwtest::expectPrefixes<Audio>({{"two texts", join({kTimes, {0x00, 0x01, 0x61, 0x00, 0x01, 0x58}}), {11, 12, 13}}});
}

// A two-byte length ends at 65535. In the last case the payload would be 8 + 2 + 40000 + 2 + 40000
// = 80012 bytes.
TEST(QDPRequestSetAudioFile, TextsBeyondTheirLengthFieldAreRefused) {
  EXPECT_THROW(Audio(0, 0, std::string(65536, 'a'), ""), std::length_error);
  EXPECT_THROW(Audio(0, 0, "", std::string(65536, 'b')), std::length_error);
  // Each fits its field, both together not the record.
  EXPECT_THROW(Audio(0, 0, std::string(40000, 'a'), std::string(40000, 'b')), std::length_error);
}

// ---- calibration data

using Calibration = QDPRequestSetCalibrationData;

// The floats are compared for equality, which works because 1.5, -0.25 and 1e6 have exact binary
// forms.
hwtest::FieldCheck<Calibration> calibrationFields(std::vector<calibrationEntry_t> entries) {
  return [=](const Calibration& r) { EXPECT_EQ(r.getEntries(), entries); };
}

// An entry takes 13 bytes: one byte, a 32-bit time, a signed 32-bit number and a 32-bit float, all
// big-endian. Here -2 becomes FF FF FF FE and 1.5 becomes 3F C0 00 00. The printed form begins
// with a space, so the texts of several entries can simply be joined.
const calibrationEntry_t kEntry{5, 60, -2, 1.5f};
const Bytes kEntryBytes{0x05, 0x00, 0x00, 0x00, 0x3C, 0xFF, 0xFF, 0xFF, 0xFE, 0x3F, 0xC0, 0x00, 0x00};
const char* const kEntryText = " [5,1970-01-01 00:01:00,-2,1.500000]";

TEST(QDPRequestSetCalibrationData, EncodesTheEntries) {
  const calibrationEntry_t first{1, 0, INT32_MAX, -0.25f};
  const calibrationEntry_t second{255, 1600000000, INT32_MIN, 1e6f};
  hwtest::expectEncodes<Calibration>(
      "QDPID_SET_CALIBRATION_DATA", false,
      {
          {"no entries", [] { return Calibration({}); }, {0x00}, calibrationFields({}), ""},
          {"one entry", [&] { return Calibration({kEntry}); }, join({{0x01}, kEntryBytes}), calibrationFields({kEntry}),
           kEntryText},
          {"extreme values", [&] { return Calibration({first, second}); },
           {0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0xBE, 0x80, 0x00, 0x00,
            0xFF, 0x5F, 0x5E, 0x10, 0x00, 0x80, 0x00, 0x00, 0x00, 0x49, 0x74, 0x24, 0x00},
           calibrationFields({first, second}),
           " [1,1970-01-01 00:00:00,2147483647,-0.250000] [255,2020-09-13 12:26:40,-2147483648,1000000.000000]"},
      });
}

// The count byte is a lower bound rather than an exact number. Two announced with one present
// gives no entries and an invalid request, while one announced with two present yields both. A
// count of 0 ends the reading at once, and a remainder shorter than 13 bytes is ignored.
TEST(QDPRequestSetCalibrationData, DecodesReceivedPayloads) {
  hwtest::expectDecodes<Calibration>(
      "QDPID_SET_CALIBRATION_DATA", false,
      {
          {"empty", {}, false, calibrationFields({}), ""},
          {"count 0", {0x00}, true, calibrationFields({}), ""},
          {"count 0, bytes not read", join({{0x00}, kEntryBytes}), true, calibrationFields({}), ""},
          {"two announced, one there", join({{0x02}, kEntryBytes}), false, calibrationFields({}), ""},
          {"one announced, two there", join({{0x01}, kEntryBytes, kEntryBytes}), true,
           calibrationFields({kEntry, kEntry}), std::string(kEntryText) + kEntryText},
          {"partial entry behind", join({{0x01}, kEntryBytes, {0x01, 0x02, 0x03}}), true, calibrationFields({kEntry}),
           kEntryText},
      });
}

// The stream's own precision decides the digits: 2 gives 1.50, where the default of 6 gives
// 1.500000. Printing must leave that setting as it was.
TEST(QDPRequestSetCalibrationData, PrintsTheFloatWithTheCallersPrecision) {
  const Calibration request({kEntry});
  std::ostringstream os;
  os.precision(2);
  request.print(os);
  EXPECT_EQ(os.str(), hwtest::requestLine("QDPID_SET_CALIBRATION_DATA", join({{0x01}, kEntryBytes})) +
                          " [5,1970-01-01 00:01:00,-2,1.50]");
  EXPECT_EQ(os.precision(), 2);
}

// No shorter length is listed as valid: even 14 bytes, which hold one whole entry, fall short of
// the announced two.
TEST(QDPRequestSetCalibrationData, EveryPrefixDecodesSafely) {
  hwtest::expectPrefixes<Calibration>({{"two entries", join({{0x02}, kEntryBytes, kEntryBytes}), {}}});
}

// The largest list gives 1 + 255 * 13 = 3316 bytes, so here the count byte sets the limit, not the
// record size.
TEST(QDPRequestSetCalibrationData, MoreEntriesThanTheCountByteStatesAreRefused) {
  EXPECT_THROW(Calibration(std::vector<calibrationEntry_t>(256)), std::length_error);
  EXPECT_EQ(Calibration(std::vector<calibrationEntry_t>(255)).getPayloadSize(), 1u + 255u * 13u);
}

}  // namespace
