/*
 * Exercises GPSTraceMessage as a store of NMEA sentences, from decoding a record to writing it
 * back, and as a source of time, position and speed. Sentences are kept one per code, under the
 * GPS address and in code order, while a message that was only read still writes the record it
 * came from. Numbers are taken straight from the stored sentences; the text fields have to be
 * split before they hold anything. Expected values are worked out by hand and, if the program
 * gpsbabel is installed, compared with its output. The test that changes the global locale
 * restores it, so the tests do not depend on their order.
 */
#include "messages/inputs/GPSTraceMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <locale>
#include <sstream>

#include "MessageTestCodec.h"
#include "common/StringUtils.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageIds.h"
#include "support/TempDir.h"

namespace GPSTraceMessageTest {

using namespace msgtest;

namespace {

// Textbook sentences (checksums as published).
const std::string kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
const std::string kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";

// Copies the payload through its iterators, so zero bytes inside it reach the record. The default
// flag word has two different nonzero bytes, which makes a lost or swapped byte show up.
Bytes gpsRecord(const std::string& payload, uint16_t flagWord = 0x0102) {
  return buildRecord(MSGID_GPS, 1'500'000, Bytes(payload.begin(), payload.end()), flagWord);
}

// The text line shows a sentence without its line end, so expected texts are cut the same way. The
// CSV rows further down need it too: a CR left on the header would stay in the last column's name,
// and a lookup of that name would fail.
std::string withoutLineEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// The first sentence is given as stored, which can differ from the payload by an added line feed
// or a changed address. The count is of stored sentences, not of lines in the payload.
struct GpsCase {
  const char* name;
  std::string payload;
  std::string firstSentence;
  size_t sentenceCount;
  std::string body;  // text line without date and time
};

class GpsDecode : public ::testing::TestWithParam<GpsCase> {};

TEST_P(GpsDecode, SentencesTextAndBytesBack) {
  const GpsCase& c = GetParam();
  const auto message = decode(&GPSTraceMessage::create, gpsRecord(c.payload));
  const auto& gps = dynamic_cast<const GPSTraceMessage&>(*message);
  EXPECT_EQ(gps.getFirstSentence(), c.firstSentence);
  EXPECT_EQ(gps.getSentences().size(), c.sentenceCount);
  EXPECT_EQ(gps.getFlagWord(), 0x0102);
  EXPECT_EQ(gps.getTimeStamp(), 1'500'000u);
  EXPECT_EQ(lineBody(gps), c.body);
  // Written back as it came: a converter passing the record through must not change it.
  EXPECT_EQ(written(gps), gpsRecord(c.payload));
}

// Once a sentence is added, the record read no longer says what the message holds: the stored
// sentences are written, in code order.
TEST(GPSTraceMessage, AddedSentenceWritesStoredSentences) {
  auto gps = decodeAs<GPSTraceMessage>(&GPSTraceMessage::create, gpsRecord("$GNRMC,1,A"));
  ASSERT_NE(gps, nullptr);
  // The record's $GNRMC was stored as $GPRMC, which is why this sentence counts as a repeat.
  gps->addSentence("$GPRMC,9");  // its code is stored already: nothing changes
  EXPECT_EQ(written(*gps), gpsRecord("$GNRMC,1,A"));
  // GGA is a new code, so the output now comes from the store: GGA ahead of RMC, a line feed after
  // each, and GP where the record had GN.
  gps->addSentence("$GPGGA,2");
  EXPECT_EQ(written(*gps), gpsRecord("$GPGGA,2\n$GPRMC,1,A\n"));
}

// Payloads with zero bytes state their length, because the string constructor would otherwise stop
// at the first zero. In TextBehindZeroByteIgnored, 8 characters, the zero, 8 more characters and
// the line feed make 18.
INSTANTIATE_TEST_SUITE_P(
    Payloads, GpsDecode,
    ::testing::Values(
        GpsCase{"CarriageReturnKept", kGga, kGga, 1, "  GPS         | " + withoutLineEnd(kGga)},
        GpsCase{"LineEndMissing", "$GPGGA,1", "$GPGGA,1\n", 1, "  GPS         | $GPGGA,1"},
        // A receiver's fix of two sentences: the record's sentence is its first line, RMC here
        // although GGA has the smaller code; the record is written back whole.
        GpsCase{"TwoSentencesFirstKept", kRmc + kGga, kRmc, 1, "  GPS         | " + withoutLineEnd(kRmc)},
        GpsCase{"SecondOfTheSameCodeIgnored", "$GPGSV,2,1\n$GPGSV,2,2\n", "$GPGSV,2,1\n", 1,
                "  GPS         | $GPGSV,2,1"},
        GpsCase{"TextBehindZeroByteIgnored", std::string("$GPRMC,1\0$GPGGA,2\n", 18), "$GPRMC,1\n", 1,
                "  GPS         | $GPRMC,1"},
        GpsCase{"LeadingLineFeedsSkipped", "\n\n$GPRMC,1\n", "$GPRMC,1\n", 1, "  GPS         | $GPRMC,1"},
        GpsCase{"ZeroByteEndsText", std::string("$GPRMC,1\0\0\0", 11), "$GPRMC,1\n", 1, "  GPS         | $GPRMC,1"},
        // Stored under the GPS address, written back with the receiver's own.
        GpsCase{"OtherSystemsStoredAsGps", "$GNRMC,2\r\n", "$GPRMC,2\r\n", 1, "  GPS         | $GPRMC,2"},
        GpsCase{"OtherSystemWithoutLineEnd", "$GNRMC,1,A", "$GPRMC,1,A\n", 1, "  GPS         | $GPRMC,1,A"},
        // The line feed appended to "$G" becomes the third character.
        GpsCase{"ShortAddress", "$G\n", "$GP", 1, "  GPS         | $G"},
        GpsCase{"CodeOfShortText", "$GPGS", "$GPGS\n", 1, "  GPS         | $GPGS"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GPSTraceMessage, RefusedRecords) {
  const Bytes full = gpsRecord("$GPRMC,1\n");
  // Below 14 bytes a record is refused for its length, code 3. The empty payload in the table
  // below gets past that check and fails with code 5, for having no sentence.
  for (size_t n = 0; n < 14; ++n) {
    const Failure f = failure(&GPSTraceMessage::create, Bytes(full.begin(), full.begin() + n));
    EXPECT_EQ(f.code, 3) << n;
    EXPECT_EQ(f.text, "GPSTraceMessage too short") << n;
  }
  struct Refused {
    std::string payload;
    int code;
    const char* text;
  };
  const Refused cases[] = {
      {"", 5, "GPSTraceMessage: No NMEA code found."},
      {"\n\n\n", 5, "GPSTraceMessage: No NMEA code found."},
      // The first line ends at the zero byte before any text.
      {std::string("\n\0$GPRMC,1\n", 11), 5, "GPSTraceMessage: No NMEA code found."},
  };
  for (const Refused& r : cases) {
    const Failure f = failure(&GPSTraceMessage::create, gpsRecord(r.payload));
    EXPECT_EQ(f.code, r.code) << r.payload;
    EXPECT_EQ(f.text, r.text) << r.payload;
  }
}

TEST(GPSTraceMessage, TruncationSweepAndRoundTrip) {
  for (const std::string& payload : {kGga, kRmc, std::string("$GPRMC,1\0\0", 10), kGga + kRmc}) {
    expectTruncationSafe(gpsRecord(payload));
  }
  expectRecordRoundTrip(gpsRecord(kGga));
  // This record holds two sentences but the message stores just the first, so writing from the
  // store would lose the second.
  expectRecordRoundTrip(gpsRecord(kGga + kRmc));
}

// Refusal is reported by returning 0, where the analog writer throws, so a caller has to check the
// result. Both sizes tried first are larger than getLength and still too small, because the
// message needs extra bytes around it.
TEST(GPSTraceMessage, WriterRefusesWhatItCannotHold) {
  const GPSTraceMessage gps(7, kRmc);
  Bytes buffer(gps.getLength() + 3, 0xEE);
  uint8_t* cursor = buffer.data();
  EXPECT_EQ(gps.writeToByteArray(cursor, gps.getLength() + 1, false), 0u);
  EXPECT_EQ(gps.writeToByteArray(cursor, gps.getLength() + 3, true), 0u);
  EXPECT_EQ(cursor, buffer.data());
  EXPECT_EQ(buffer[0], 0xEE);
  // A text beyond the 16-bit length word is refused, not cut.
  const GPSTraceMessage huge(7, std::string(65523, 'x'));
  EXPECT_EQ(huge.getLength(), 65536u);
  // Larger than the whole message, so lack of room cannot be the cause of the refusal.
  Bytes big(70000, 0xEE);
  cursor = big.data();
  EXPECT_EQ(huge.writeToByteArray(cursor, big.size(), false), 0u);
  EXPECT_EQ(cursor, big.data());
}

// Time and date are the digits read as one number. A coordinate is degrees followed by minutes:
// 4807.038 is 48 degrees and 7.038 minutes, about 48.1173 degrees. Speed arrives in knots, and
// 22.4 * 1.852 gives about 41.48 km/h.
TEST(GPSTraceMessage, RmcValuesAndFields) {
  GPSTraceMessage gps(1, kRmc);
  gpsRmcValues_t v;
  ASSERT_TRUE(gps.getRmcValues(v));
  EXPECT_EQ(v.time, 123519);
  EXPECT_TRUE(v.valid);
  EXPECT_DOUBLE_EQ(v.latitude, 48 + 7.038 / 60);
  EXPECT_DOUBLE_EQ(v.longitude, 11 + 31.0 / 60);
  EXPECT_DOUBLE_EQ(v.speedKmh, 22.4 * 1.852);
  EXPECT_DOUBLE_EQ(v.course, 84.4);
  EXPECT_EQ(v.date, 230394);

  // Fields are empty until split; an older sentence without mode field leaves the rest of the
  // line in the magnetic direction.
  EXPECT_TRUE(gps.getRmcFields().utcTime.empty());
  // Reading the values above did not fill the text fields; splitting them is a step of its own.
  ASSERT_TRUE(gps.readRmcFields());
  std::ostringstream fields;
  fields << gps.getRmcFields();
  // The magnetic direction still contains the sentence's CR LF and the printer adds a line feed of
  // its own, hence the empty line before entry 12.
  EXPECT_EQ(fields.str(),
            "1. UTC time = 123519\n2. Status = A\n3. Latitude = 4807.038\n4. Latitude hemisphere = N\n"
            "5. Longitude = 01131.000\n6. Longitude hemisphere = E\n7. Speed = 022.4\n8. Course = 084.4\n"
            "9. UTC date = 230394\n10. Magnetic = 003.1\n11. Magnetic direction = W*6A\r\n\n"
            "12. Mode indicator = \n");
  EXPECT_FALSE(gps.readGgaFields());
  gpsGgaValues_t g;
  // A marker: when there is no GGA sentence the call returns false and must leave the caller's
  // struct as it was.
  g.altitude = 3;
  EXPECT_FALSE(gps.getGgaValues(g));
  EXPECT_EQ(g.altitude, 3);

  // South and west negate; the mode field ends at the checksum star.
  GPSTraceMessage south(1, "$GNRMC,0001.5,V,3351.123,S,15112.456,W,,,010220,,,A*00\r\n");
  ASSERT_TRUE(south.getRmcValues(v));
  EXPECT_EQ(v.time, 1);
  EXPECT_FALSE(v.valid);
  EXPECT_DOUBLE_EQ(v.latitude, -(33 + 51.123 / 60));
  EXPECT_DOUBLE_EQ(v.longitude, -(151 + 12.456 / 60));
  EXPECT_EQ(v.speedKmh, 0);
  EXPECT_EQ(v.date, 10220);
  ASSERT_TRUE(south.readRmcFields());
  EXPECT_EQ(south.getRmcFields().modeIndicator, "A");
  EXPECT_EQ(south.getPositionText(), "");  // status V
}

TEST(GPSTraceMessage, GgaValuesAndPosition) {
  GPSTraceMessage gps(1, kGga);
  gpsGgaValues_t v;
  ASSERT_TRUE(gps.getGgaValues(v));
  EXPECT_TRUE(v.timeValid);
  EXPECT_EQ(v.time, 123519);
  EXPECT_DOUBLE_EQ(v.latitude, 48 + 7.038 / 60);
  EXPECT_DOUBLE_EQ(v.longitude, 11 + 31.0 / 60);
  EXPECT_EQ(v.satelliteCount, 8);
  EXPECT_DOUBLE_EQ(v.altitude, 545.4);
  gpsRmcValues_t r;
  EXPECT_FALSE(gps.getRmcValues(r));
  // The literals are split after the degree sign because a hex escape takes in every hex digit
  // that follows, and the 7 would become part of it.
  EXPECT_EQ(gps.getPositionText(), "48\xC2\xB0" "7.038 N, 11\xC2\xB0" "31.000 E, 545.4M");
  std::ostringstream fields;
  fields << gps.getGgaFields();
  // Fields are text as received: 08 keeps its zero here, while satelliteCount above is the number
  // 8.
  EXPECT_NE(fields.str().find("7. Number of satellites = 08\n8. Horizontal delution = 0.9\n"), std::string::npos);
  EXPECT_NE(fields.str().find("14. Reference id = \n"), std::string::npos);

  // No satellites: only a valid RMC sentence gives a position, without altitude.
  GPSTraceMessage noFix(1, "$GPGGA,,4807.038,N,01131.000,E,0,00,,,M,,M,,*66\r\n");
  ASSERT_TRUE(noFix.getGgaValues(v));
  EXPECT_FALSE(v.timeValid);
  EXPECT_EQ(v.time, 0);
  EXPECT_EQ(noFix.getPositionText(), "");
  noFix.addSentence(kRmc);
  EXPECT_EQ(noFix.getPositionText(), "48\xC2\xB0" "7.038 N, 11\xC2\xB0" "31.000 E");
  EXPECT_EQ(noFix.getRmcFields().status, "A");  // addSentence split the fields
}

// A host locale with a decimal comma changes neither reading nor writing.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(GPSTraceMessage, NumbersIndependentOfHostLocale) {
  // Streams created from here on take the global locale. One that kept the comma would stop
  // reading 545.4 at the point and yield 545.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  GPSTraceMessage gps(1, kGga);
  gpsGgaValues_t v;
  gps.getGgaValues(v);
  const std::string position = gps.getPositionText();
  // Restored before the checks, so that neither they nor later tests run with the comma.
  std::locale::global(previous);
  EXPECT_DOUBLE_EQ(v.altitude, 545.4);
  EXPECT_EQ(position, "48\xC2\xB0" "7.038 N, 11\xC2\xB0" "31.000 E, 545.4M");
}

TEST(GPSTraceMessage, NmeaToDegrees) {
  EXPECT_DOUBLE_EQ(nmeaToDegrees("4807.038"), 48 + 7.038 / 60);
  EXPECT_DOUBLE_EQ(nmeaToDegrees("01131.000"), 11 + 31.0 / 60);
  EXPECT_DOUBLE_EQ(nmeaToDegrees(" 0030.6"), 0.51);
  EXPECT_EQ(nmeaToDegrees(""), 0);
  EXPECT_EQ(nmeaToDegrees("abc"), 0);
  // Out-of-range digits saturate instead of overflowing.
  EXPECT_TRUE(std::isfinite(nmeaToDegrees("99999999999999999999999")));
}

// The letters of the sending system do not count towards the code, so $GNRMC repeats $GPRMC and is
// dropped although its text differs. GGA sorts ahead of RMC and becomes the first sentence even
// though it is added last.
TEST(GPSTraceMessage, AddSentenceKeepsFirstOfACode) {
  GPSTraceMessage gps(1, "$GPRMC,1,A");
  gps.addSentence("$GNRMC,2,A\n");
  EXPECT_EQ(gps.getSentences().size(), 1u);
  EXPECT_EQ(gps.getFirstSentence(), "$GPRMC,1,A\n");
  gps.addSentence(kGga);
  EXPECT_EQ(gps.getFirstSentence(), kGga);
  // $GPRMC,1,A has 10 characters, and its added line feed makes 11.
  EXPECT_EQ(gps.getLength(), 12 + kGga.size() + 11);
}

// Equality rests on the stored sentences: the time stamps 1 and 2 and the changed flag word make
// no difference, while one more sentence does.
TEST(GPSTraceMessage, EqualityChannelAndStream) {
  GPSTraceMessage a(1, kRmc), b(2, kRmc);
  b.setFlagWord(9);
  EXPECT_TRUE(a.equals(b));
  b.addSentence(kGga);
  EXPECT_FALSE(a.equals(b));
  a.addSentence(kGga);
  EXPECT_TRUE(a.equals(b));
  EXPECT_TRUE(a.clone()->equals(a));
  EXPECT_FALSE(a.equals(GPSTraceMessage(1, "$GPRMC,2\r\n")));

  a.setModuleIndex(3);
  EXPECT_EQ(a.getChannelName(), "GPS");
  EXPECT_EQ(a.getChannelKey(), makeChannelKey(13, 0, 3));
  EXPECT_EQ(a.getChannelKey(), (int64_t{3} << 32) | (13 << 8));
  // The shift leaves the key alone: the channel part stays 0, 13 stays in the second-lowest byte
  // and module 3 starts at bit 32.
  a.shiftChannel(4);
  EXPECT_EQ(a.getChannelKey(), makeChannelKey(13, 0, 3));

  std::ostringstream ss;
  // Both settings must still hold after the message is printed: 255 gives ff, and 1 in a width of
  // 4 gives ***1, six characters together.
  ss << std::hex << std::setfill('*');
  ss << a;
  ss << 255 << std::setw(4) << 1;
  EXPECT_EQ(ss.str().substr(ss.str().size() - 6), "ff***1");
  EXPECT_EQ(a.toString(), printed(a));
}

// The same sentences read by an independent NMEA reader give the same position, time and
// speed.
TEST(GPSTraceMessage, ValuesAgreeWithGpsbabel) {
  if (!testsupport::haveProgram("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
  // The NMEA checksum is the XOR of the characters between the dollar sign and the star, written
  // as two hex digits. The cast keeps a character above 127 from being sign-extended into the sum.
  auto withChecksum = [](const std::string& body) {
    unsigned sum = 0;
    for (char ch : body) sum ^= static_cast<unsigned char>(ch);
    char tail[16];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
  };
  struct PeerCase {
    std::string sentence;
    bool rmc;
  };
  // Together the sentences cover all four hemispheres, a longitude just below 180 degrees, a
  // fraction of a second, a negative altitude and the GN address.
  const PeerCase cases[] = {
      {withChecksum("GPRMC,123519.00,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A"), true},
      {withChecksum("GNRMC,101112,A,3351.123,S,15112.456,W,5.5,271.3,010220,,,A"), true},
      {withChecksum("GPRMC,235959,A,0000.500,N,17959.999,W,0.0,0.0,311299,,,D"), true},
      {withChecksum("GPGGA,081500,5231.000,N,01323.500,E,1,11,0.8,34.5,M,39.8,M,,"), false},
      {withChecksum("GPGGA,000001.25,0130.250,S,07030.125,W,2,05,1.5,-12.5,M,0.0,M,,"), false},
  };
  testsupport::TempDir dir;
  for (const PeerCase& c : cases) {
    SCOPED_TRACE(c.sentence);
    testsupport::writeFile(dir.file("in.nmea"), c.sentence);
    // The cases share one output name. Without the removal, a run that wrote nothing would leave
    // the previous case's result to be read.
    std::remove(dir.file("out.csv").c_str());
    // A lone GGA sentence carries no date: the reader is given one.
    const std::string input = c.rmc ? "nmea" : "nmea,date=20200201";
    ASSERT_EQ(testsupport::runCommand("gpsbabel -t -i " + input + " -f '" + dir.file("in.nmea") +
                                      "' -o unicsv,utc=0 -F '" + dir.file("out.csv") + "' 2>/dev/null"),
              0);
    std::istringstream csv(testsupport::readFile(dir.file("out.csv")));
    std::string header, row;
    ASSERT_TRUE(std::getline(csv, header));
    ASSERT_TRUE(std::getline(csv, row));
    // The peer ends its lines with CR LF.
    header = withoutLineEnd(header);
    row = withoutLineEnd(row);
    const std::vector<std::string> names = splitByChar(header, ',');
    const std::vector<std::string> values = splitByChar(row, ',');
    // The lookup below finds a position in names and reads values at the same place, so a shorter
    // row would be read past its end.
    ASSERT_EQ(names.size(), values.size());
    auto column = [&](const std::string& name) {
      for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return values[i];
      // The ASSERT macros cannot be used in a function that returns a value, so the failure is
      // recorded and an empty string returned.
      ADD_FAILURE() << "no column " << name << " in " << header;
      return std::string();
    };
    // hh:mm:ss as the integer hhmmss.
    auto hhmmss = [](std::string t) {
      t.erase(std::remove(t.begin(), t.end(), ':'), t.end());
      return parseIntegerPrefix(t, 10);
    };

    const GPSTraceMessage gps(1, c.sentence);
    double latitude = 0, longitude = 0;
    int64_t time = 0;
    if (c.rmc) {
      gpsRmcValues_t v;
      ASSERT_TRUE(gps.getRmcValues(v));
      latitude = v.latitude;
      longitude = v.longitude;
      time = v.time;
      // Dividing km/h by 3.6 gives m/s. Rounding to two decimals can be off by 0.005, which the
      // limit just covers: 22.4 knots are 11.5236 m/s against a printed 11.52.
      EXPECT_NEAR(v.speedKmh / 3.6, parseDoublePrefix(column("Speed")), 0.006);  // m/s, 2 decimals
      EXPECT_NEAR(v.course, parseDoublePrefix(column("Course")), 0.05);
      // ddmmyy against yyyy/mm/dd.
      const std::string date = column("Date");
      // Guards the substr calls below, which rely on fixed positions and throw when a start lies
      // past the end.
      ASSERT_EQ(date.size(), 10u);
      // 1994/03/23 is put together as 23, 03 and 94, giving 230394.
      EXPECT_EQ(v.date, parseIntegerPrefix(date.substr(8, 2) + date.substr(5, 2) + date.substr(2, 2), 10));
    } else {
      gpsGgaValues_t v;
      ASSERT_TRUE(gps.getGgaValues(v));
      latitude = v.latitude;
      longitude = v.longitude;
      time = v.time;
      EXPECT_NEAR(v.altitude, parseDoublePrefix(column("Altitude")), 0.05);
      EXPECT_EQ(v.satelliteCount, parseIntegerPrefix(column("Satellites"), 10));
    }
    // The signs have to agree as well, south and west being negative. A difference of 1e-6 degrees
    // of latitude is about 0.11 m on the ground.
    EXPECT_NEAR(latitude, parseDoublePrefix(column("Latitude")), 1e-6);
    EXPECT_NEAR(longitude, parseDoublePrefix(column("Longitude")), 1e-6);
    EXPECT_EQ(time, hhmmss(column("Time")));
  }
}

}  // namespace

}  // namespace GPSTraceMessageTest
