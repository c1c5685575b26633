/*
 * Turns RMC positions into KML placemarks and gathers the same coordinates for one line string at
 * the document's end. A position's placemark leaves through putText at once, while its coordinate
 * row waits in a spill that putTail drains after the last point. A marker message writes nothing
 * itself: it stays pending in the marker fields until the next accepted position takes it.
 * resetDocument has to run before the first write of a document and putTail after the last.
 */
#include "formats/gps/KMLWriterBase.h"

#include <fmt/format.h>

#include <ctime>

#include "common/TextEncoding.h"
#include "common/TimeStampTexts.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/GPSTraceMessage.h"
#include "messages/system/MarkerMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace kmlwriter {

constexpr const char* kKmlNamespace = "http://www.opengis.net/kml/2.2";
constexpr const char* kKmlExtensionNamespace = "http://www.google.com/kml/ext/2.2";
constexpr const char* kTrackIcon = "http://maps.google.com/mapfiles/kml/shapes/placemark_circle.png";
constexpr const char* kPushpinIcon = "http://maps.google.com/mapfiles/kml/pushpin/ylw-pushpin.png";

// RMC fields used: status, latitude and hemisphere, longitude and hemisphere, speed in knots
// shown as mph (as the format always has) and km/h.
constexpr size_t kRmcFieldsNeeded = 12;
// Indices count from the first field after the header token. In
// "$GPRMC,081500,A,4807.038,N,01131.000,E,022.4,..." the time is field 0, the status 1, the
// latitude 2, the longitude 4 and the speed 6.
constexpr size_t kStatus = 1;
constexpr size_t kLatitude = 2;
constexpr size_t kLongitude = 4;
constexpr size_t kSpeed = 6;
constexpr double kMilesToKilometres = 1.609344;
constexpr const char* kRmcCode = "$GPRMC";
// What the path's rows may hold in memory before they go to the scratch file.
constexpr size_t kPathBuffer = 64 * 1024;

}  // namespace kmlwriter

KMLWriterBase::KMLWriterBase() {
  acceptedMessageIds_.insert(MSGID_GPS);
  acceptedMessageIds_.insert(MSGID_MARKER);
}

// Returns whether the spill could be opened beside the given path. Logger name, test driver and
// time span are settings, not document state, and stay as they are.
bool KMLWriterBase::resetDocument(const std::string& besidePath) {
  hasWrittenData_ = false;
  firstTimeStamp_ = 0;
  lastTimeStamp_ = 0;
  markerTime_ = 0;
  markerNumber_ = 0;
  markerShiftPending_ = false;
  indentLevel_ = 0;
  updateIndentText();
  RecordSpill::clear(path_);
  pathSpill_.setBudget(kmlwriter::kPathBuffer);
  return pathSpill_.open(besidePath);
}

// Indents by indentText_ as it stands, so after a direct change of indentLevel_ updateIndentText
// must run before the next call. The text carries no line end of its own.
void KMLWriterBase::appendLine(std::string& out, std::string_view text) {
  out += indentText_;
  out += text;
  out += '\n';
}

// Unlike appendXmlText this does not refuse a text. The whole text is tried first and is taken
// apart only when that fails: "A", a 0x01 byte and "B" come out as "A?B".
void KMLWriterBase::appendEscapedName(std::string& out, std::string_view text) {
  if (appendXmlText(out, text)) return;
  // Whatever XML cannot take becomes "?", byte by byte; the rest is kept.
  std::string kept;
  for (size_t i = 0; i < text.size(); ++i) {
    std::string one;
    size_t length = 1;
    // The longest piece from here that XML takes as it is: a whole UTF-8 character.
    for (size_t n = 4; n >= 1; --n) {
      if (i + n <= text.size() && appendXmlText(one, text.substr(i, n))) {
        length = n;
        break;
      }
      one.clear();
    }
    kept += one.empty() ? std::string("?") : one;
    // The loop's own step adds the last byte: a piece of four bytes moves i by 3 here.
    i += length - 1;
  }
  out += kept;
}

std::string KMLWriterBase::displayTime(uint64_t timeStamp) {
  std::string text;
  appendDisplayTime(text, timeStamp, false);
  // The text for a time that cannot be converted is Windows-1252; the document is UTF-8.
  return ansiToUtf8(text);
}

// The clock shown in a placemark's name comes from localTimeOf; when that fails, safeGmTime gets
// the whole seconds instead. In that case 3725000000 µs become 3725 s and the text 01:02:05.
std::string KMLWriterBase::clockText(uint64_t t) {
  std::tm fields{};
  if (!localTimeOf(t, fields)) safeGmTime(static_cast<time_t>(t / 1000000U), fields);
  return fmt::format("{:02d}:{:02d}:{:02d}", fields.tm_hour, fields.tm_min, fields.tm_sec);
}

// The tests that can refuse a record stand before the head and before any change of state, so a
// refused record alters neither the document nor a pending marker.
void KMLWriterBase::write(const MessageBase& message) {
  if (!isAcceptedMessage(message)) return;
  if (message.getMessageId() == MSGID_MARKER) {
    const auto* marker = dynamic_cast<const MarkerMessage*>(&message);
    // Before the first position there is nothing a marker could mark.
    if (marker == nullptr || !isDocumentStarted()) return;
    // A second marker before the next position replaces the first.
    markerTime_ = marker->getTimeStamp();
    markerNumber_ = marker->getMarkerNumber();
    // The marker's time is on the logger's scale. How far that lies from satellite time is known
    // only when the next position brings both.
    markerShiftPending_ = useSatelliteTime_;
    return;
  }
  const auto* gps = dynamic_cast<const GPSTraceMessage*>(&message);
  if (gps == nullptr) return;
  // The position is the record's RMC sentence, also when another sentence of the record (a
  // receiver's GGA beside it) sorts first: taking the first alone would leave such records off
  // the map.
  NmeaSentence sentence;
  const GPSTraceMessage::SentenceMap& sentences = gps->getSentences();
  const auto rmc = sentences.find(kmlwriter::kRmcCode);
  // Without an entry under the RMC code the first sentence is parsed; it gets past the next test
  // only if it is an RMC sentence itself.
  const bool complete =
      rmc != sentences.end() ? parseSentenceText(rmc->second, sentence) : parseSentence(*gps, sentence);
  // Records without an RMC sentence of at least 12 fields are skipped without a report. The test
  // also guards the field accesses below, which use fixed indices.
  if (sentence.talker != "GP" || sentence.type != "RMC" || sentence.fields.size() < kmlwriter::kRmcFieldsNeeded)
    return;
  const std::vector<std::string>& f = sentence.fields;
  std::string speed;
  // The speed is escaped here and not where it is shown, because a text that XML cannot carry must
  // refuse the record before anything is written.
  if (!complete || f[kmlwriter::kStatus] != "A" || !appendXmlText(speed, f[kmlwriter::kSpeed])) {
    notifyInvalidMessage(message);
    return;
  }

  uint64_t t = message.getTimeStamp();
  int64_t shift = 0;
  if (useSatelliteTime_) {
    const uint64_t satellite = getSatelliteTime(sentence);
    if (satellite != 0) {
      // The unsigned difference wraps when the logger is behind, and the cast makes it negative.
      // Logger 10 s and satellite 12 s give a shift of -2 s, which moves a marker at 11 s to 13 s.
      // Without a readable satellite time the shift stays 0 and point and marker both keep logger
      // time.
      shift = static_cast<int64_t>(t - satellite);
      t = satellite;
    }
  }
  text_.clear();
  // The head waits for the first accepted position, which is why a document without positions
  // stays empty.
  if (!isDocumentStarted()) {
    indentLevel_ = 0;
    updateIndentText();
    // The file's span stays in the records' time, as every writer's (see GPXFile).
    firstTimeStamp_ = message.getTimeStamp();
    // firstTimeStamp_ must be set by now: KMLFile's appendNameLine shows it in the document's
    // name.
    appendHead(text_);
    markerTime_ = 0;
    hasWrittenData_ = true;
    markerShiftPending_ = false;
  }
  if (markerShiftPending_) {
    // From the logger's time scale onto the satellites' of the points.
    markerTime_ = static_cast<uint64_t>(static_cast<int64_t>(markerTime_) - shift);
    markerShiftPending_ = false;
  }

  const std::string clock = clockText(t);
  // Six decimals, with a point in any locale, as the comma separates the coordinates: "4807.038" N
  // is 48 + 7.038 / 60 and gives "48.117300".
  const std::string latitude =
      fmt::format("{:.6f}", toLatitude(f[kmlwriter::kLatitude], f[kmlwriter::kLatitude + 1]));
  const std::string longitude =
      fmt::format("{:.6f}", toLongitude(f[kmlwriter::kLongitude], f[kmlwriter::kLongitude + 1]));
  const std::string speedKmh = fmt::format("{:.1f}", parseNumber(f[kmlwriter::kSpeed]) * kmlwriter::kMilesToKilometres);
  // t <= markerTime_ + reach, without overflowing near the end of the range.
  const bool marked = markerTime_ != 0 && (t <= markerTime_ || t - markerTime_ <= kMarkerReach);
  const std::string when = timestampToIsoString(t, false);

  // For the first position text_ already holds the head, so head and placemark go out in one
  // piece.
  std::string& out = text_;
  // Placemarks lie inside Document and two Folders.
  indentLevel_ = 3;
  updateIndentText();
  appendLine(out, "<Placemark>");
  increaseIndent();
  appendLine(out, marked ? fmt::format("<name>Marker #{} {}</name>", markerNumber_, clock)
                         : fmt::format("<name>{}</name>", clock));
  appendLine(out, "<snippet/>");
  appendLine(out, "<description>");
  increaseIndent();
  // CDATA keeps the table's HTML from being read as KML elements. The section ends only with the
  // time row, so rows added to the table belong before that one.
  appendLine(out, "<![CDATA[<table><tr><td>Longitude: " + longitude + "</td></tr>");
  appendLine(out, "<tr><td>Latitude: " + latitude + "</td></tr>");
  appendLine(out, "<tr><td>Speed: " + speed + " mph \\ " + speedKmh + " km/h </td></tr>");
  if (marked) {
    appendLine(out, fmt::format("<tr><td>Marker #{} at {}</td></tr>", markerNumber_,
                                timestampToIsoString(markerTime_, false)));
  }
  appendLine(out, "<tr><td>Time: " + when + "</td></tr></table>]]>");
  decreaseIndent();
  appendLine(out, "</description>");
  appendLine(out, "<LookAt>");
  increaseIndent();
  appendLine(out, "<longitude>" + longitude + "</longitude>");
  appendLine(out, "<latitude>" + latitude + "</latitude>");
  appendLine(out, "<tilt>0</tilt>");
  appendLine(out, "<range>100</range>");
  decreaseIndent();
  appendLine(out, "</LookAt>");
  appendLine(out, "<TimeStamp><when>" + when + "</when></TimeStamp>");
  // Both names must match the StyleMap ids in appendHead.
  appendLine(out, marked ? "<styleUrl>#trigger</styleUrl>" : "<styleUrl>#track</styleUrl>");
  appendLine(out, "<Point>");
  increaseIndent();
  // KML wants the longitude first; the path row below keeps the same order.
  appendLine(out, "<coordinates>" + longitude + "," + latitude + "</coordinates>");
  decreaseIndent();
  appendLine(out, "</Point>");
  decreaseIndent();
  appendLine(out, "</Placemark>");
  putText(out);

  // The buffer is free again once putText has returned. The row gets six tabs because putTail
  // writes the enclosing coordinates tag with five.
  out.clear();
  out.append(6, '\t');
  out += longitude;
  out += ',';
  out += latitude;
  out += '\n';
  pathSpill_.append(path_, reinterpret_cast<const uint8_t*>(out.data()), out.size());
  lastTimeStamp_ = message.getTimeStamp();
  // A marker marks at most the one position that follows it.
  markerTime_ = 0;
}

// Leaves Document and both Folders open for the placemarks. putTail closes them, so a change of
// nesting here needs its counterpart there.
void KMLWriterBase::appendHead(std::string& out) {
  const auto row = [this, &out](uint32_t tabs, std::string_view text) {
    out.append(tabs, '\t');
    out += text;
    out += '\n';
  };
  std::string loggerName;
  appendEscapedName(loggerName, loggerName_);
  std::string testDriver;
  appendEscapedName(testDriver, testDriver_);
  std::string nameLine;
  appendNameLine(nameLine);

  row(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  row(0, fmt::format("<kml xmlns=\"{}\"", kmlwriter::kKmlNamespace));
  row(0, fmt::format("     xmlns:gx=\"{}\">", kmlwriter::kKmlExtensionNamespace));
  row(0, "<Document>");
  row(1, nameLine);
  row(1, "<snippet/>");
  row(1, "<description>");
  // The names are escaped although they stand in CDATA: ">" becomes an entity, so a name
  // containing "]]>" cannot end the section early.
  row(2, "<![CDATA[<table><tr><td><b>Logger name:</b> " + loggerName + "</td></tr>");
  row(2, "<tr><td><b>Test driver:</b> " + testDriver + "</td></tr>");
  // The span comes from the settings, since the last position is still unknown when the head is
  // written.
  row(2, "<tr><td><b>Start time:</b> " + displayTime(timeSpanBegin_) + "</td></tr>");
  row(2, "<tr><td><b>End time:</b>   " + displayTime(timeSpanEnd_) + "</td></tr></table>]]>");
  row(1, "</description>");
  const std::string trackIcon = fmt::format("<Icon><href>{}</href></Icon>", kmlwriter::kTrackIcon);
  const std::string pushpinIcon = fmt::format("<Icon><href>{}</href></Icon>", kmlwriter::kPushpinIcon);
  // Puts the bottom centre of the pin on the position; KML counts these fractions from the icon's
  // lower left corner.
  const char* const hotSpot = "<hotSpot x=\"0.5\" y=\"0\" xunits=\"fraction\" yunits=\"fraction\"/>";
  row(0, "<!-- Normal track style -->");
  row(1, "<Style id=\"track_n\">");
  row(2, "<IconStyle>");
  row(3, "<scale>.5</scale>");
  row(3, trackIcon);
  row(2, "</IconStyle>");
  row(2, "<LabelStyle>");
  // Scale 0 hides the point's name. The highlighted style sets no label scale, so the name appears
  // there.
  row(3, "<scale>0</scale>");
  row(2, "</LabelStyle>");
  row(1, "</Style>");
  row(0, "<!-- Highlighted track style -->");
  row(1, "<Style id=\"track_h\">");
  row(2, "<IconStyle>");
  row(3, "<scale>1.2</scale>");
  row(3, trackIcon);
  row(2, "</IconStyle>");
  row(1, "</Style>");
  row(1, "<StyleMap id=\"track\">");
  row(2, "<Pair>");
  row(3, "<key>normal</key>");
  row(3, "<styleUrl>#track_n</styleUrl>");
  row(2, "</Pair>");
  row(2, "<Pair>");
  row(3, "<key>highlight</key>");
  row(3, "<styleUrl>#track_h</styleUrl>");
  row(2, "</Pair>");
  row(1, "</StyleMap>");
  row(1, "<Style id=\"trigger_n\">");
  row(2, "<IconStyle>");
  row(3, "<scale>1.0</scale>");
  row(3, hotSpot);
  row(3, pushpinIcon);
  row(2, "</IconStyle>");
  row(2, "<LabelStyle>");
  row(3, "<scale>0</scale>");
  row(2, "</LabelStyle>");
  row(1, "</Style>");
  row(0, "<!-- Highlighted trigger style -->");
  row(1, "<Style id=\"trigger_h\">");
  row(2, "<IconStyle>");
  row(3, "<scale>1.5</scale>");
  row(3, hotSpot);
  row(3, pushpinIcon);
  row(2, "</IconStyle>");
  row(1, "</Style>");
  row(1, "<StyleMap id=\"trigger\">");
  row(2, "<Pair>");
  row(3, "<key>normal</key>");
  row(3, "<styleUrl>#trigger_n</styleUrl>");
  row(2, "</Pair>");
  row(2, "<Pair>");
  row(3, "<key>highlight</key>");
  row(3, "<styleUrl>#trigger_h</styleUrl>");
  row(2, "</Pair>");
  row(1, "</StyleMap>");
  // KML orders the colour digits alpha, blue, green, red: 99 is an opacity of 60 percent.
  row(1, "<Style id=\"lineStyle\"><LineStyle><color>99ffac59</color><width>4</width></LineStyle></Style>");
  row(1, "<Folder>");
  row(2, "<name>Track</name>");
  row(2, "<Folder>");
  row(3, "<name>Points</name>");
  indentLevel_ = 3;
  updateIndentText();
}

// False means that the path's rows could not all be read back; the closing tags are written even
// then, and the caller has to report it. No position at all counts as success.
bool KMLWriterBase::putTail() {
  if (!isDocumentStarted()) {
    pathSpill_.close();
    return true;
  }
  std::string out;
  const auto row = [&out](uint32_t tabs, std::string_view text) {
    out.append(tabs, '\t');
    out += text;
    out += '\n';
  };
  row(2, "</Folder>");
  row(2, "<Placemark>");
  row(3, "<name>Path</name>");
  row(3, "<styleUrl>#lineStyle</styleUrl>");
  row(4, "<LineString>");
  row(5, "<tessellate>1</tessellate>");
  row(5, "<coordinates>");
  // This part must be out before the drain, whose callback sends the rows straight to putText and
  // not through out.
  putText(out);
  out.clear();
  const bool stored = pathSpill_.drain(path_, [this](const uint8_t* rows, size_t size) {
    putText(std::string_view(reinterpret_cast<const char*>(rows), size));
  });
  row(5, "</coordinates>");
  row(4, "</LineString>");
  row(3, "</Placemark>");
  row(2, "</Folder>");
  row(1, "</Document>");
  row(1, "</kml>");
  putText(out);
  indentLevel_ = 0;
  updateIndentText();
  pathSpill_.close();
  return stored;
}
