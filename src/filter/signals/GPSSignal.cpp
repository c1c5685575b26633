#include "filter/signals/GPSSignal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "config/ConfigConsoleLog.h"
#include "filter/records/GPSSignalTables.h"
#include "messages/inputs/GPSTraceMessage.h"

namespace GPSSignalDetail {

// Where each GPS name takes its value from.
enum class Source { RmcTime, RmcStatus, RmcLatitude, RmcLongitude, RmcSpeed, RmcCourse, RmcDate, GgaSatellites,
                    GgaAltitude };

struct NameSource {
  const char* name;
  Source source;
  int field;  // the sentence field that carries the value (1 = the first after the address)
};

constexpr NameSource kNameSources[] = {
    {"GPS.Altitude", Source::GgaAltitude, 9},   {"GPS.Course", Source::RmcCourse, 8},
    {"GPS.Date", Source::RmcDate, 9},           {"GPS.Latitude", Source::RmcLatitude, 3},
    {"GPS.Longitude", Source::RmcLongitude, 5}, {"GPS.Satellites", Source::GgaSatellites, 7},
    {"GPS.Speed", Source::RmcSpeed, 7},         {"GPS.Status", Source::RmcStatus, 2},
    {"GPS.Time", Source::RmcTime, 1},
};

const NameSource* sourceOf(std::string_view name) {
  for (const NameSource& row : kNameSources)
    if (name == row.name) return &row;
  return nullptr;
}

bool isRmc(Source source) { return source != Source::GgaSatellites && source != Source::GgaAltitude; }

// The status of the last RMC sentence read, kept from one message to the next: a message
// with only a GGA sentence counts as fixed while the last RMC said so.
bool lastRmcStatus = false;

uint64_t doubleWord(double value) {
  uint64_t word;
  std::memcpy(&word, &value, sizeof(word));
  return word;
}

// Whether field n of a sentence holds a digit. The message reads an empty or number-less field
// as 0, which is no measurement; such a field must not become a value.
bool fieldHasNumber(const std::string& sentence, int n) {
  size_t pos = 0;
  for (int i = 0; i < n; ++i) {
    pos = sentence.find(',', pos);
    if (pos == std::string::npos) return false;
    ++pos;
  }
  for (; pos < sentence.size(); ++pos) {
    const char c = sentence[pos];
    if (c == ',' || c == '*' || c == '\r' || c == '\n') return false;
    if (c >= '0' && c <= '9') return true;
  }
  return false;
}

const std::string* sentenceOf(const GPSTraceMessage& message, const char* code) {
  const auto it = message.getSentences().find(code);
  return it == message.getSentences().end() ? nullptr : &it->second;
}

std::string twoDigitFields(uint64_t raw, char separator) {
  char text[16];
  std::snprintf(text, sizeof(text), "%02u%c%02u%c%02u", static_cast<unsigned>(raw / 10000 % 100), separator,
                static_cast<unsigned>(raw / 100 % 100), separator, static_cast<unsigned>(raw % 100));
  return text;
}

// 48.1173 -> 48°07'02"N. Degrees, minutes and seconds are truncated, not rounded.
std::string angleText(uint64_t raw, char positive, char negative) {
  double x;
  std::memcpy(&x, &raw, sizeof(x));
  const bool isNegative = x < 0;
  if (isNegative) x = -x;
  // Beyond the 16-bit degree field (or no number at all) there is no angle to write; the
  // conversion of such a double to an integer would be undefined.
  if (!(x < 65536.0)) return std::string();
  const auto degrees = static_cast<uint16_t>(x);
  x = (x - degrees) * 60;
  const auto minutes = static_cast<uint16_t>(x);
  x = (x - minutes) * 60;
  const auto seconds = static_cast<uint16_t>(x);
  char text[32];
  std::snprintf(text, sizeof(text), "%u\xC2\xB0%02u'%02u\"%c", static_cast<unsigned>(degrees),
                static_cast<unsigned>(minutes), static_cast<unsigned>(seconds), isNegative ? negative : positive);
  return text;
}

}  // namespace GPSSignalDetail

GPSSignal::GPSSignal(const inputSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry)
    : InputSignal(def, sharedMemory, registry) {
  if (findPseudoId(gpsSignalIds(), "GPSSignal") != nullptr && !takeInputId(kGpsSignalIdBase, "GPSSignal")) return;
  const std::string& name = d_inputDef.instance;
  if (const auto type = gpsValueTypes().find(name); type != gpsValueTypes().end()) setType(type->second);
  if (const auto unit = gpsUnits().find(name); unit != gpsUnits().end()) setUnit(unit->second);
  if (name == "GPS.Status" && d_def.valueDescriptionTable.empty()) {
    d_inputDef.valueDescriptionTable = gpsStatusTexts();
    d_def.valueDescriptionTable = gpsStatusTexts();
  }
}

GPSSignal::~GPSSignal() = default;

std::string GPSSignal::getValueDescription(uint64_t raw) const {
  const std::string& name = d_inputDef.instance;
  if (name == "GPS.Date") return GPSSignalDetail::twoDigitFields(raw, '.');
  if (name == "GPS.Time") return GPSSignalDetail::twoDigitFields(raw, ':');
  if (name == "GPS.Latitude") return GPSSignalDetail::angleText(raw, 'N', 'S');
  if (name == "GPS.Longitude") return GPSSignalDetail::angleText(raw, 'E', 'W');
  return BaseSignal::getValueDescription(raw);
}

bool GPSSignal::decodeMessage(const GPSTraceMessage& message, std::vector<uint64_t>& decodedIds,
                              signalRegistry_t* registry) {
  using GPSSignalDetail::Source;
  decodedIds.clear();
  const uint64_t timestamp = message.getTimeStamp();

  gpsRmcValues_t rmc;
  if (message.getRmcValues(rmc)) {
    GPSSignalDetail::lastRmcStatus = rmc.valid;
    if (!rmc.valid) {
      // No fix: nothing of the sentence is a measurement; only the status says so.
      for (const auto& [name, id] : gpsSignalIds()) {
        BaseSignal* signal = findSignal(name, registry);
        if (signal != nullptr && name != "GPS.Status") signal->reset();
      }
      BaseSignal* status = findSignal("GPS.Status", registry);
      if (status == nullptr) return false;
      status->write(0, timestamp);
      decodedIds.push_back(status->getId());
      return true;
    }
    const std::string& sentence = *GPSSignalDetail::sentenceOf(message, "$GPRMC");
    for (const auto& [name, id] : gpsSignalIds()) {
      const GPSSignalDetail::NameSource* row = GPSSignalDetail::sourceOf(name);
      if (row == nullptr || !GPSSignalDetail::isRmc(row->source)) continue;
      BaseSignal* signal = findSignal(name, registry);
      if (signal == nullptr) continue;
      if (row->source != Source::RmcStatus && !GPSSignalDetail::fieldHasNumber(sentence, row->field)) {
        signal->invalidate(timestamp);
        continue;
      }
      uint64_t value = 0;
      switch (row->source) {
        case Source::RmcTime: value = static_cast<uint64_t>(rmc.time); break;
        case Source::RmcStatus: value = 1; break;
        case Source::RmcLatitude: value = GPSSignalDetail::doubleWord(rmc.latitude); break;
        case Source::RmcLongitude: value = GPSSignalDetail::doubleWord(rmc.longitude); break;
        case Source::RmcSpeed: value = GPSSignalDetail::doubleWord(rmc.speedKmh); break;
        case Source::RmcCourse: value = GPSSignalDetail::doubleWord(rmc.course); break;
        case Source::RmcDate: value = static_cast<uint64_t>(rmc.date); break;
        default: break;
      }
      signal->write(value, timestamp);
      decodedIds.push_back(signal->getId());
    }
  }

  if (!GPSSignalDetail::lastRmcStatus) return false;
  gpsGgaValues_t gga;
  if (message.getGgaValues(gga)) {
    const std::string& sentence = *GPSSignalDetail::sentenceOf(message, "$GPGGA");
    for (const auto& [name, id] : gpsSignalIds()) {
      const GPSSignalDetail::NameSource* row = GPSSignalDetail::sourceOf(name);
      if (row == nullptr || GPSSignalDetail::isRmc(row->source)) continue;
      BaseSignal* signal = findSignal(name, registry);
      if (signal == nullptr) continue;
      if (!GPSSignalDetail::fieldHasNumber(sentence, row->field)) {
        signal->invalidate(timestamp);
        continue;
      }
      const uint64_t value =
          row->source == Source::GgaSatellites ? gga.satelliteCount : GPSSignalDetail::doubleWord(gga.altitude);
      signal->write(value, timestamp);
      decodedIds.push_back(signal->getId());
    }
  }
  return !decodedIds.empty();
}
