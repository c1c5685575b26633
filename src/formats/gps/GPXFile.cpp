#include "formats/gps/GPXFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "common/TimeStampTexts.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/GPSTraceMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace gpxfile {

// Speed and course have no element of their own in GPX 1.1; they go into the track-point
// extension that map and fitness programs read, in m/s and degrees.
constexpr const char* kHead =
    "<?xml version=\"1.0\"?>\n"
    "<gpx version=\"1.1\"\n"
    " creator=\"Tavrelo, Harvold Ostrelin GmbH\"\n"
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
    " xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
    " xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\"\n"
    "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd\">\n"
    "<metadata><desc>GPX file created from GPS data of the FERROWYN data logger</desc></metadata>\n";

constexpr int kNone = -1;
constexpr double kKnotsToMetresPerSecond = 1852.0 / 3600.0;
constexpr double kKilometresPerHourToMetresPerSecond = 1.0 / 3.6;
constexpr uint64_t kDay = 86400ULL * 1000000ULL;
// Logger time stamps are written to the millisecond.
constexpr unsigned kLoggerTimeDigits = 3;

// What a sentence code needs to make a point: the field that says whether the fix is valid,
// the text that says it is not (or, for a status, the only text that says it is), the fields
// the point must have, and the fields of its values (kNone: the sentence has none).
struct PointRule {
  const char* code;
  size_t fixField;
  const char* fixText;
  bool fixTextIsValid;  // true: the field must be fixText; false: it must not be
  size_t neededFields;
  int ele, magvar, geoidheight, sat, hdop, pdop, speed, course;
  double speedFactor;  // the speed field's unit in m/s
};

const PointRule kRules[] = {
    {"$GPGGA", 5, "0", false, 14, 8, kNone, 10, 6, 7, kNone, kNone, kNone, 0},
    {"$GPRMC", 1, "A", true, 12, kNone, 9, kNone, kNone, kNone, kNone, 6, 7, kKnotsToMetresPerSecond},
    {"$PGRMF", 10, "0", false, 11, kNone, kNone, kNone, kNone, kNone, 13, 11, 12, kKilometresPerHourToMetresPerSecond},
    {"$GPGLL", 5, "A", true, 6, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, 0},
};

const PointRule* ruleOf(const std::string& code) {
  for (const PointRule& rule : kRules)
    if (code == rule.code) return &rule;
  return nullptr;
}

// A number as the schema's decimal type writes it: an optional sign, digits with at most one
// point, at least one digit. countOnly: digits alone (a count of satellites).
bool isNumberText(std::string_view text, bool countOnly = false) {
  size_t i = 0;
  if (!countOnly && i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digit = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digit = true;
    } else if (text[i] == '.' && !point && !countOnly) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

// A value with up to `decimals` decimals, trailing zeros dropped, in the classic form whatever
// the host's locale: 48.1173, 11.51666667, -0.5.
void appendNumber(std::string& out, double value, int decimals) {
  if (value == 0) value = 0;  // no "-0"
  char text[48];
  const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, decimals);
  char* end = result.ptr;
  if (decimals > 0) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  out.append(text, end);
}

// Degrees of a direction into [0, 360).
double wrapDegrees(double value) {
  value = std::fmod(value, 360.0);
  return value < 0 ? value + 360.0 : value;
}

// The values of one point, each ready to be written; empty: no element.
struct PointValues {
  std::string ele, magvar, geoidheight, sat, hdop, pdop, speed, course;
};

// The element values of a sentence by its rule; false when a field that is there is not a
// number of its element's kind: the point would not be GPX.
bool pointValues(const PointRule& rule, const std::vector<std::string>& fields, PointValues& v) {
  const auto field = [&fields](int index) -> const std::string* {
    return index == kNone || static_cast<size_t>(index) >= fields.size() || fields[static_cast<size_t>(index)].empty()
               ? nullptr
               : &fields[static_cast<size_t>(index)];
  };
  // Decimal texts are written as the receiver sent them.
  const auto decimal = [&](int index, std::string& out) {
    const std::string* text = field(index);
    if (text == nullptr) return true;
    if (!isNumberText(*text)) return false;
    out = *text;
    return true;
  };
  if (!decimal(rule.ele, v.ele) || !decimal(rule.geoidheight, v.geoidheight) || !decimal(rule.hdop, v.hdop) ||
      !decimal(rule.pdop, v.pdop))
    return false;
  if (const std::string* sat = field(rule.sat)) {
    if (!isNumberText(*sat, true)) return false;
    v.sat = *sat;
  }
  if (const std::string* magvar = field(rule.magvar)) {
    // Degrees east of true north: a westerly variation counts back from 360.
    if (!isNumberText(*magvar)) return false;
    double value = GPSBaseFile::parseNumber(*magvar);
    const std::string* direction = field(rule.magvar + 1);
    if (direction != nullptr && (*direction == "W" || *direction == "w")) value = -value;
    appendNumber(v.magvar, wrapDegrees(value), 6);
  }
  if (const std::string* speed = field(rule.speed)) {
    if (!isNumberText(*speed)) return false;
    appendNumber(v.speed, GPSBaseFile::parseNumber(*speed) * rule.speedFactor, 3);
  }
  if (const std::string* course = field(rule.course)) {
    if (!isNumberText(*course)) return false;
    appendNumber(v.course, wrapDegrees(GPSBaseFile::parseNumber(*course)), 6);
  }
  return true;
}

// The instant whose time of day is timeOfDay nearest to estimate (within half a day of it).
uint64_t nearestWithTimeOfDay(uint64_t estimate, uint64_t timeOfDay) {
  uint64_t candidate = estimate / kDay * kDay + timeOfDay;
  if (candidate > estimate && candidate - estimate > kDay / 2 && candidate >= kDay) {
    candidate -= kDay;
  } else if (candidate < estimate && estimate - candidate > kDay / 2) {
    candidate += kDay;
  }
  return candidate;
}

// "2019-03-05T08:15:00.25Z": UTC with the given digits of the second's fraction (none for 0).
std::string isoTime(uint64_t t, unsigned digits) {
  std::string text = timestampToIsoString(t, false);
  if (digits == 0 || text.empty() || text.back() != 'Z') return text;
  char fraction[8];
  std::snprintf(fraction, sizeof(fraction), ".%06u", static_cast<unsigned>(t % 1000000));
  text.insert(text.size() - 1, fraction, 1 + std::min(digits, 6U));
  return text;
}

void appendElement(std::string& line, const std::string& indent, const char* tag, const std::string& value) {
  if (value.empty()) return;
  line += indent;
  line += '<';
  line += tag;
  line += '>';
  line += value;
  line += "</";
  line += tag;
  line += ">\n";
}

}  // namespace gpxfile

const FormatInfo& GPXFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setId("GPX");
    info.setExtension(".gpx");
    info.setBinary(false);
    info.setMultipleChannelSupport(false);
    info.setDescriptionNames({{"de", "GPS Exchange Format"}, {"en", "GPS Exchange Format"}});
    info.setSupportedChannels({CH_GPS});
    return info;
  }();
  return description;
}

GPXFile::GPXFile() {
  formatInfo_ = formatDescription();
  acceptedMessageIds_ = {MSGID_GPS};
}

bool GPXFile::open(const std::string& path) {
  if (!TraceFileBase::open(path)) return false;
  appendText(gpxfile::kHead);
  indentLevel_ = 0;
  updateIndentText();
  return true;
}

void GPXFile::write(const MessageBase& message) {
  if (!isAcceptedMessage(message)) return;
  const auto* gps = dynamic_cast<const GPSTraceMessage*>(&message);
  if (gps == nullptr) return;
  NmeaSentence sentence;
  const bool complete = parseSentence(*gps, sentence);
  const std::string code = sentence.code();
  const gpxfile::PointRule* rule = complete ? gpxfile::ruleOf(code) : nullptr;
  const auto& fields = sentence.fields;
  if (rule == nullptr || fields.size() < rule->neededFields ||
      (fields[rule->fixField] == rule->fixText) != rule->fixTextIsValid) {
    notifyInvalidMessage(message);
    return;
  }
  const PosData position = positionFields().at(code);
  const auto latPos = static_cast<size_t>(position.latPos);
  const auto lonPos = static_cast<size_t>(position.lonPos);
  const double latitude = toLatitude(fields[latPos], fields[latPos + 1]);
  const double longitude = toLongitude(fields[lonPos], fields[lonPos + 1]);
  // An empty coordinate would place the point at 0 degrees; GPX has no place for a latitude
  // beyond the poles or a longitude beyond the date line.
  if (fields[latPos].empty() || fields[lonPos].empty() || std::fabs(latitude) > 90 || std::fabs(longitude) > 180) {
    notifyInvalidMessage(message);
    return;
  }
  // The element values before anything is written: a field that is not the number its element
  // holds refuses the whole point.
  gpxfile::PointValues values;
  if (!gpxfile::pointValues(*rule, fields, values)) {
    notifyInvalidMessage(message);
    return;
  }

  uint64_t t = message.getTimeStamp();
  bool hasTime = true;
  unsigned digits = gpxfile::kLoggerTimeDigits;
  if (useSatelliteTime_) {
    const uint64_t s = getSatelliteTime(sentence, &digits);
    if (s != 0) {
      satelliteOffset_ = static_cast<int64_t>(t - s);
      t = s;
    } else {
      // A sentence without date still has its own time of day, which is the fix's: the logger
      // time, moved onto the satellites' scale once a dated sentence told the difference, only
      // picks its day, the nearer one across midnight.
      t -= static_cast<uint64_t>(satelliteOffset_);
      uint64_t timeOfDay = 0;
      if (getTimeOfDay(sentence, timeOfDay, digits)) {
        t = gpxfile::nearestWithTimeOfDay(t, timeOfDay);
      } else if (satelliteOffset_ == 0) {
        hasTime = false;
      }
    }
  }
  if (!hasWrittenData_) {
    appendText(indentText_);
    appendText("<trk>\n");
    increaseIndent();
    appendText(indentText_);
    appendText("<trkseg>\n");
    increaseIndent();
    // The file's span stays in the records' time, as every writer's: the names of one
    // conversion's files agree, and a span start taken from the selection matches its end.
    firstTimeStamp_ = message.getTimeStamp();
    hasWrittenData_ = true;
  }

  // The elements in the order of the GPX 1.1 point.
  line_ = indentText_;
  line_ += "<trkpt lat=\"";
  gpxfile::appendNumber(line_, latitude, 8);
  line_ += "\" lon=\"";
  gpxfile::appendNumber(line_, longitude, 8);
  line_ += "\">\n";
  increaseIndent();
  gpxfile::appendElement(line_, indentText_, "ele", values.ele);
  if (hasTime) gpxfile::appendElement(line_, indentText_, "time", gpxfile::isoTime(t, digits));
  gpxfile::appendElement(line_, indentText_, "magvar", values.magvar);
  gpxfile::appendElement(line_, indentText_, "geoidheight", values.geoidheight);
  gpxfile::appendElement(line_, indentText_, "sat", values.sat);
  gpxfile::appendElement(line_, indentText_, "hdop", values.hdop);
  gpxfile::appendElement(line_, indentText_, "pdop", values.pdop);
  if (!values.speed.empty() || !values.course.empty()) {
    const std::string outer = indentText_;
    line_ += outer + "<extensions>\n";
    increaseIndent();
    line_ += indentText_ + "<gpxtpx:TrackPointExtension>\n";
    increaseIndent();
    gpxfile::appendElement(line_, indentText_, "gpxtpx:speed", values.speed);
    gpxfile::appendElement(line_, indentText_, "gpxtpx:course", values.course);
    decreaseIndent();
    line_ += indentText_ + "</gpxtpx:TrackPointExtension>\n";
    decreaseIndent();
    line_ += outer + "</extensions>\n";
  }
  decreaseIndent();
  line_ += indentText_;
  line_ += "</trkpt>\n";
  appendText(line_);
  lastTimeStamp_ = message.getTimeStamp();
}

bool GPXFile::close() {
  if (isOpen()) {
    if (hasWrittenData_) {
      decreaseIndent();
      appendText("</trkseg>\n");
      decreaseIndent();
      appendText("</trk>\n");
    }
    appendText("</gpx>");
  }
  return TraceFileBase::close();
}
