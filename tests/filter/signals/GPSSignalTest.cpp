#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "filter/records/GPSSignalTables.h"
#include "filter/signals/GPSSignal.h"
#include "filter/signals/BaseSignalTestSupport.h"
#include "filter/signals/InputSignalTestSupport.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/GPSTraceMessage.h"

namespace GPSSignalTest {
namespace {

using signaltest::CapturedConsole;
using inputsignaltest::doubleBits;
using inputsignaltest::inputDef;
using Ids = std::vector<uint64_t>;

// "$" + body + "*" + the XOR checksum of body + CR LF, as a receiver writes a sentence.
std::string sentence(const std::string& body) {
  unsigned sum = 0;
  for (char ch : body) sum ^= static_cast<unsigned char>(ch);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

// A GPS message of the sentences (each ending in CR LF): the first decoded from its record
// through the registered factory, the others added to it, so that one message holds a whole fix.
std::unique_ptr<GPSTraceMessage> gpsRecord(uint64_t timeStamp, const std::string& sentences) {
  const size_t firstEnd = std::min(sentences.find("\r\n"), sentences.size() - 2) + 2;
  msgtest::Bytes payload;
  msgtest::appendText(payload, sentences.substr(0, firstEnd));
  auto message = inputsignaltest::decodeRecord<GPSTraceMessage>(MSGID_GPS, timeStamp, payload);
  for (size_t at = firstEnd; message && at < sentences.size();) {
    const size_t end = std::min(sentences.find("\r\n", at), sentences.size() - 2) + 2;
    message->addSentence(sentences.substr(at, end - at));
    at = end;
  }
  return message;
}

const std::string kRmcFix = sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
const std::string kGgaFix = sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
const std::string kRmcNoFix = sentence("GPRMC,123520,V,,,,,,,230394,,,N");

// All nine GPS signals in one registry, by name.
class GpsSignals : public ::testing::Test {
 protected:
  GpsSignals() {
    for (const auto& [name, id] : gpsSignalIds())
      signals[name] = std::make_unique<GPSSignal>(inputDef(name), false, &registry);
  }

  struct Value {
    bool valid;
    uint64_t raw;
    uint64_t timestamp;
  };
  Value value(const std::string& name) {
    Value v{};
    v.valid = signals.at(name)->read(v.raw, v.timestamp);
    return v;
  }
  uint64_t id(const std::string& name) { return signals.at(name)->getId(); }

  // Forgets any fix an earlier message left behind.
  void loseFix() {
    Ids ids;
    GPSSignal::decodeMessage(*gpsRecord(1, kRmcNoFix), ids, &registry);
  }

  signalRegistry_t registry;
  std::map<std::string, std::unique_ptr<GPSSignal>> signals;
};

// Construction sets value type and unit from the tables, whatever the definition said.
TEST(GpsSignalConstruction, TypesUnitsAndTexts) {
  signalRegistry_t registry;
  struct Case {
    const char* name;
    std::string unit;
    int32_t type;
    std::string unitAfter;
    int32_t typeAfter;
  };
  const Case cases[] = {
      {"GPS.Latitude", "deg", SVT_UNSIGNED, "", SVT_DOUBLE},
      {"GPS.Speed", "", SVT_SIGNED, "km/h", SVT_DOUBLE},
      {"GPS.Course", "", SVT_UNSIGNED, "\xC2\xB0", SVT_DOUBLE},
      {"GPS.Date", "d", SVT_DOUBLE, "UTC", SVT_UNSIGNED},
      {"GPS.Satellites", "n", SVT_FLOAT, "", SVT_UNSIGNED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inputSignalDef_t def = inputDef(c.name, 0, c.type);
    def.unit = c.unit;
    GPSSignal signal(def, false, &registry);
    EXPECT_EQ(signal.getId() & 0xFF80000000000000ull, 0x0080000000000000ull);
    EXPECT_EQ(signal.getUnit(), c.unitAfter);
    EXPECT_EQ(signal.getType(), c.typeAfter);
    EXPECT_EQ(signal.getInputDefinition().unit, c.unitAfter);
    EXPECT_EQ(signal.getInputDefinition().type, c.typeAfter);
    EXPECT_EQ(registry.inputSignals.at(signal.getId()), (std::vector<BaseSignal*>{&signal}));
    // No input key: GPS signals are found by name.
    for (const auto& [key, list] : InputSignal::inputContainer())
      EXPECT_EQ(std::count(list.begin(), list.end(), &signal), 0);
  }

  GPSSignal status(inputDef("GPS.Status"), false, &registry);
  EXPECT_EQ(status.getDefinition().valueDescriptionTable, gpsStatusTexts());
  EXPECT_EQ(status.getInputDefinition().valueDescriptionTable, gpsStatusTexts());
  inputSignalDef_t own = inputDef("GPS.Status");
  own.valueDescriptionTable = {{1, "fix"}};
  signalRegistry_t other;
  GPSSignal ownTexts(own, false, &other);
  EXPECT_EQ(ownTexts.getValueDescription(1), "fix");

  CapturedConsole console;
  GPSSignal unknown(inputDef("GPS.Heading"), false, &registry);
  EXPECT_EQ(console.lines(), std::vector<std::string>{
                               "[ERROR] GPSSignal() GPS.Heading not found in predefined input lists, gpId = 0"});
  EXPECT_EQ(unknown.getId(), 0u);
  EXPECT_EQ(registry.inputSignals.count(0), 0u);
}

// One record with a fixed RMC and a GGA sentence writes all nine signals; ids in table order,
// the RMC values first.
TEST_F(GpsSignals, FixWritesEverySignal) {
  const auto message = gpsRecord(5000, kRmcFix + kGgaFix);
  ASSERT_TRUE(message);
  Ids ids;
  EXPECT_TRUE(GPSSignal::decodeMessage(*message, ids, &registry));
  EXPECT_EQ(ids, (Ids{id("GPS.Course"), id("GPS.Date"), id("GPS.Latitude"), id("GPS.Longitude"), id("GPS.Speed"),
                      id("GPS.Status"), id("GPS.Time"), id("GPS.Altitude"), id("GPS.Satellites")}));
  const std::map<std::string, uint64_t> expected{
      {"GPS.Time", 123519},
      {"GPS.Status", 1},
      {"GPS.Latitude", doubleBits(48 + 7.038 / 60)},
      {"GPS.Longitude", doubleBits(11 + 31.0 / 60)},
      {"GPS.Speed", doubleBits(22.4 * 1.852)},
      {"GPS.Course", doubleBits(84.4)},
      {"GPS.Date", 230394},
      {"GPS.Satellites", 8},
      {"GPS.Altitude", doubleBits(545.4)},
  };
  for (const auto& [name, raw] : expected) {
    SCOPED_TRACE(name);
    const Value v = value(name);
    EXPECT_TRUE(v.valid);
    EXPECT_EQ(v.timestamp, 5000u);
    if (signals.at(name)->getType() == SVT_DOUBLE) {
      double got, want;
      std::memcpy(&got, &v.raw, sizeof got);
      std::memcpy(&want, &raw, sizeof want);
      EXPECT_NEAR(got, want, 1e-9);
    } else {
      EXPECT_EQ(v.raw, raw);
    }
  }
  EXPECT_EQ(signals.at("GPS.Status")->getValueDescription(1), "Active");
  EXPECT_EQ(signals.at("GPS.Latitude")->getValueDescription(value("GPS.Latitude").raw), "48\xC2\xB0" "07'02\"N");
  EXPECT_EQ(signals.at("GPS.Time")->getValueDescription(value("GPS.Time").raw), "12:35:19");
}

TEST_F(GpsSignals, SouthWestAndSpeed) {
  Ids ids;
  EXPECT_TRUE(GPSSignal::decodeMessage(
      *gpsRecord(7, sentence("GPRMC,093015.50,A,1230.000,S,07745.000,W,10,359.9,150524,,,A")), ids, &registry));
  double latitude, longitude, speed;
  uint64_t t;
  signals.at("GPS.Latitude")->read(latitude, t);
  signals.at("GPS.Longitude")->read(longitude, t);
  signals.at("GPS.Speed")->read(speed, t);
  EXPECT_DOUBLE_EQ(latitude, -12.5);
  EXPECT_DOUBLE_EQ(longitude, -77.75);
  EXPECT_DOUBLE_EQ(speed, 18.52);
  EXPECT_EQ(signals.at("GPS.Latitude")->getValueDescription(value("GPS.Latitude").raw), "12\xC2\xB0" "30'00\"S");
  EXPECT_EQ(signals.at("GPS.Longitude")->getValueDescription(value("GPS.Longitude").raw), "77\xC2\xB0" "45'00\"W");
  EXPECT_EQ(signals.at("GPS.Time")->getValueDescription(value("GPS.Time").raw), "09:30:15");
  EXPECT_EQ(signals.at("GPS.Date")->getValueDescription(value("GPS.Date").raw), "15.05.24");
}

// An RMC sentence without a fix resets every GPS signal but the status, which becomes 0; its GGA
// sentence is ignored.
TEST_F(GpsSignals, LostFixResetsTheValues) {
  Ids ids;
  ASSERT_TRUE(GPSSignal::decodeMessage(*gpsRecord(10, kRmcFix + kGgaFix), ids, &registry));
  const auto lost = gpsRecord(20, kRmcNoFix + kGgaFix);
  EXPECT_TRUE(GPSSignal::decodeMessage(*lost, ids, &registry));
  EXPECT_EQ(ids, Ids{id("GPS.Status")});
  for (const auto& [name, signal] : signals) {
    SCOPED_TRACE(name);
    const Value v = value(name);
    if (name == "GPS.Status") {
      EXPECT_TRUE(v.valid);
      EXPECT_EQ(v.raw, 0u);
      EXPECT_EQ(v.timestamp, 20u);
      EXPECT_EQ(signal->getValueDescription(v.raw), "Void");
    } else {
      EXPECT_FALSE(v.valid);
      EXPECT_EQ(v.raw, 0u);
      EXPECT_EQ(v.timestamp, 0u);
    }
  }
  // Without a status signal there is nothing to report.
  signals.erase("GPS.Status");
  EXPECT_FALSE(GPSSignal::decodeMessage(*lost, ids, &registry));
  EXPECT_TRUE(ids.empty());
}

// A record with only a GGA sentence counts while the last RMC sentence had a fix.
TEST_F(GpsSignals, GgaAloneFollowsTheLastFix) {
  const auto ggaOnly = gpsRecord(30, kGgaFix);
  Ids ids{1};
  loseFix();
  EXPECT_FALSE(GPSSignal::decodeMessage(*ggaOnly, ids, &registry));
  EXPECT_TRUE(ids.empty());
  EXPECT_FALSE(value("GPS.Satellites").valid);

  ASSERT_TRUE(GPSSignal::decodeMessage(*gpsRecord(29, kRmcFix), ids, &registry));
  EXPECT_TRUE(GPSSignal::decodeMessage(*ggaOnly, ids, &registry));
  EXPECT_EQ(ids, (Ids{id("GPS.Altitude"), id("GPS.Satellites")}));
  EXPECT_EQ(value("GPS.Satellites").raw, 8u);
  EXPECT_EQ(value("GPS.Satellites").timestamp, 30u);

  // Neither sentence: nothing.
  GPSTraceMessage other(31, sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"));
  EXPECT_FALSE(GPSSignal::decodeMessage(other, ids, &registry));
  EXPECT_TRUE(ids.empty());
}

// A field the receiver leaves empty (course while standing, date before it knows one) is no
// value: its signal becomes invalid with the message's time stamp and is not reported.
TEST_F(GpsSignals, EmptyFieldsGiveNoValue) {
  Ids ids;
  ASSERT_TRUE(GPSSignal::decodeMessage(*gpsRecord(40, kRmcFix + kGgaFix), ids, &registry));
  const auto sparse = gpsRecord(41, sentence("GPRMC,123521,A,4807.040,N,01131.000,E,0.0,,,,,A") +
                                        sentence("GPGGA,123521,4807.040,N,01131.000,E,1,,0.9,,M,,M,,"));
  EXPECT_TRUE(GPSSignal::decodeMessage(*sparse, ids, &registry));
  EXPECT_EQ(ids, (Ids{id("GPS.Latitude"), id("GPS.Longitude"), id("GPS.Speed"), id("GPS.Status"), id("GPS.Time")}));
  for (const char* name : {"GPS.Course", "GPS.Date", "GPS.Altitude", "GPS.Satellites"}) {
    SCOPED_TRACE(name);
    const Value v = value(name);
    EXPECT_FALSE(v.valid);
    EXPECT_EQ(v.timestamp, 41u);
  }
  EXPECT_EQ(value("GPS.Speed").raw, doubleBits(0.0));
  EXPECT_TRUE(value("GPS.Speed").valid);
}

// Hostile field texts: numbers beyond every range, words where numbers belong. Nothing may
// crash or convert out of range; a field without a digit gives no value.
TEST_F(GpsSignals, HostileFields) {
  struct Case {
    const char* what;
    std::string rmc;
    std::vector<const char*> invalid;
  };
  const Case cases[] = {
      {"huge numbers", sentence("GPRMC,99999999999999999999999,A,99999999999999999999.9,N,1e400,E,1e308,-1e308,"
                                "99999999999999999999,,,A"),
       {}},
      {"words", sentence("GPRMC,noon,A,nan,N,inf,W,fast,north,today,,,A"),
       {"GPS.Time", "GPS.Latitude", "GPS.Longitude", "GPS.Speed", "GPS.Course", "GPS.Date"}},
      {"a sentence cut short", "$GPRMC,1,A,48\r\n", {"GPS.Longitude", "GPS.Speed", "GPS.Course", "GPS.Date"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto message = gpsRecord(50, c.rmc);
    ASSERT_TRUE(message);
    Ids ids;
    EXPECT_TRUE(GPSSignal::decodeMessage(*message, ids, &registry));
    EXPECT_TRUE(value("GPS.Status").valid);
    for (const char* name : c.invalid) EXPECT_FALSE(value(name).valid) << name;
    for (const auto& [name, signal] : signals) {
      const Value v = value(name);
      if (v.valid) signal->getValueDescription(v.raw);  // texts of whatever was written
    }
  }
}

// Texts of raw values: dates, times and angles.
TEST_F(GpsSignals, ValueDescriptions) {
  struct Case {
    const char* name;
    uint64_t raw;
    std::string text;
  };
  const Case cases[] = {
      {"GPS.Date", 150524, "15.05.24"},
      {"GPS.Date", 10101, "01.01.01"},
      {"GPS.Time", 93015, "09:30:15"},
      {"GPS.Time", 0, "00:00:00"},
      {"GPS.Time", 1234567, "23:45:67"},  // only the six low digits
      {"GPS.Latitude", doubleBits(48.1173), "48\xC2\xB0" "07'02\"N"},
      {"GPS.Latitude", doubleBits(-12.5), "12\xC2\xB0" "30'00\"S"},
      {"GPS.Longitude", doubleBits(-0.0), "0\xC2\xB0" "00'00\"E"},
      {"GPS.Longitude", doubleBits(179.999999), "179\xC2\xB0" "59'59\"E"},
      {"GPS.Longitude", doubleBits(-65535.5), "65535\xC2\xB0" "30'00\"W"},
      {"GPS.Longitude", doubleBits(65536.0), ""},
      {"GPS.Latitude", doubleBits(std::numeric_limits<double>::quiet_NaN()), ""},
      {"GPS.Latitude", doubleBits(-std::numeric_limits<double>::infinity()), ""},
      {"GPS.Status", 1, "Active"},
      {"GPS.Status", 0, "Void"},
      {"GPS.Status", 2, ""},
      {"GPS.Speed", doubleBits(18.52), ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(signals.at(c.name)->getValueDescription(c.raw), c.text) << c.name << " " << c.raw;
}

// The registry a caller passes is where the signals are looked up: a filter run with its own
// registry gets its GPS values, and the process-wide signals of the same names stay untouched.
TEST_F(GpsSignals, SignalsOfTheGivenRegistry) {
  GPSSignal global(inputDef("GPS.Time"), false, nullptr);
  Ids ids;
  ASSERT_TRUE(GPSSignal::decodeMessage(*gpsRecord(60, kRmcFix), ids, &registry));
  EXPECT_EQ(value("GPS.Time").raw, 123519u);
  uint64_t raw, timestamp;
  EXPECT_FALSE(global.read(raw, timestamp));
  ASSERT_TRUE(GPSSignal::decodeMessage(*gpsRecord(61, kRmcFix), ids, nullptr));
  EXPECT_EQ(ids, Ids{global.getId()});
  EXPECT_TRUE(global.read(raw, timestamp));
  EXPECT_EQ(timestamp, 61u);
}

}  // namespace
}  // namespace GPSSignalTest
