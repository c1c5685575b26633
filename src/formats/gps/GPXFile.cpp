#include "formats/gps/GPXFile.h"

#include <charconv>
#include <cmath>

#include "common/TimeStampTexts.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/GPSTraceMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace gpxfile {

constexpr const char* kHead =
    "<?xml version=\"1.0\"?>\n"
    "<gpx version=\"1.1\"\n"
    " creator=\"Tavrelo, Harvold Ostrelin GmbH\"\n"
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
    " xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
    "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd\">\n"
    "<metadata><desc>GPX file created from GPS data of the FERROWYN data logger</desc></metadata>\n";

// A value element of a point: its tag and the sentence field it comes from.
struct Element {
  const char* tag;
  size_t field;
};

// What a sentence code needs to make a point: the field that says whether the fix is valid,
// the text that says it is not (or, for a status, the only text that says it is), the fields
// the point must have, and the elements it supplies, in the order they are written.
struct PointRule {
  const char* code;
  size_t fixField;
  const char* fixText;
  bool fixTextIsValid;  // true: the field must be fixText; false: it must not be
  size_t neededFields;
  Element elements[4];
  size_t elementCount;
};

const PointRule kRules[] = {
    {"$GPGGA", 5, "0", false, 14, {{"ele", 8}, {"sat", 6}, {"hdop", 7}, {"geoidheight", 10}}, 4},
    {"$GPRMC", 1, "A", true, 12, {{"speed", 6}, {"course", 7}, {"magvar", 9}}, 3},
    {"$PGRMF", 10, "0", false, 11, {{"speed", 11}, {"course", 12}, {"pdop", 13}}, 3},
    {"$GPGLL", 5, "A", true, 6, {}, 0},
};

const PointRule* ruleOf(const std::string& code) {
  for (const PointRule& rule : kRules)
    if (code == rule.code) return &rule;
  return nullptr;
}

// Decimal degrees with eight decimals, trailing zeros dropped, in the classic form whatever
// the host's locale: 48.1173, 11.51666667, -0.5.
void appendDegrees(std::string& out, double value) {
  if (value == 0) value = 0;  // no "-0"
  char text[32];
  const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 8);
  char* end = result.ptr;
  while (end[-1] == '0') --end;
  if (end[-1] == '.') --end;
  out.append(text, end);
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
  timeSeen_ = false;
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
  // The element values, escaped, before anything is written: a field the XML cannot carry
  // refuses the whole point.
  std::string values[4];
  for (size_t e = 0; e < rule->elementCount; ++e) {
    const size_t field = rule->elements[e].field;
    if (field < fields.size() && !appendXmlText(values[e], fields[field])) {
      notifyInvalidMessage(message);
      return;
    }
  }

  uint64_t t = message.getTimeStamp();
  bool hasTime = true;
  if (useSatelliteTime_) {
    const uint64_t s = getSatelliteTime(sentence);
    if (s != 0) {
      satelliteOffset_ = static_cast<int64_t>(t - s);
      t = s;
    } else {
      if (satelliteOffset_ == 0) hasTime = false;
      t -= static_cast<uint64_t>(satelliteOffset_);
    }
  }
  if (!hasWrittenData_) {
    appendText(indentText_);
    appendText("<trk>\n");
    increaseIndent();
    appendText(indentText_);
    appendText("<trkseg>\n");
    increaseIndent();
    firstTimeStamp_ = t;
    hasWrittenData_ = true;
  }
  if (!timeSeen_ && hasTime) {
    firstTimeStamp_ = t;
    timeSeen_ = true;
  }

  line_ = indentText_;
  line_ += "<trkpt lat=\"";
  gpxfile::appendDegrees(line_, latitude);
  line_ += "\" lon=\"";
  gpxfile::appendDegrees(line_, longitude);
  line_ += "\">\n";
  increaseIndent();
  if (hasTime) {
    const std::string iso = timestampToIsoString(t, false);
    if (!iso.empty()) {
      line_ += indentText_;
      line_ += "<time>";
      line_ += iso;
      line_ += "</time>\n";
    }
  }
  for (size_t e = 0; e < rule->elementCount; ++e) {
    if (values[e].empty()) continue;
    const char* tag = rule->elements[e].tag;
    line_ += indentText_;
    line_ += '<';
    line_ += tag;
    line_ += '>';
    line_ += values[e];
    line_ += "</";
    line_ += tag;
    line_ += ">\n";
  }
  decreaseIndent();
  line_ += indentText_;
  line_ += "</trkpt>\n";
  appendText(line_);
  lastTimeStamp_ = t;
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
