#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/base/IGpsWriterSettings.h"

class GPSTraceMessage;

// What the writers of GPS records (track, map and sentence formats) share: the reading of one
// NMEA 0183 sentence, where date, time and position lie per sentence code, satellite time and
// coordinates from a sentence, the rebuilding of a sentence with its checksum, the escaping and
// tab indentation of XML lines, and the settings the writer manager hands a GPS writer.
//
// A GPS record holds sentence text; its first sentence (GPSTraceMessage::getFirstSentence) is the
// one a writer uses. Sentences of other satellite systems reach the writers with the talker "GP":
// the record rewrites "$Gx" to "$GP" and leaves the checksum as the receiver sent it.
//
// Numbers are read and written in the classic locale whatever the host's locale is; a sentence
// may carry either decimal separator. Nothing here raises: what cannot be read gives 0.
//
// A second base of the writers beside TraceFileBase; one conversion thread uses it.
class GPSBaseFile : public ostrelin::IGpsWriterSettings {
 public:
  // Field indices counted from the first field after the header token; -1: no such field.
  struct DateTimePos {
    int32_t datePos = -1;
    int32_t timePos = -1;
  };
  // Field indices of latitude and longitude; each hemisphere letter is the field after it.
  struct PosData {
    int32_t latPos = -1;
    int32_t lonPos = -1;
  };

  // One sentence taken apart.
  struct NmeaSentence {
    std::string talker;               // the two characters after "$" or "!" ("GP", "PG")
    std::string type;                 // the rest of the header token ("RMC", "RMF")
    std::vector<std::string> fields;  // the comma-separated fields after the header token
    std::string checksum;             // what followed the last "*", the record's line end included

    // "$" + talker + type: the key of the tables.
    std::string code() const { return "$" + talker + type; }
  };

  GPSBaseFile();

  void setLoggerName(const std::string& name) { loggerName_ = name; }
  void setTestDriver(const std::string& name) { testDriver_ = name; }
  void setUseSatelliteTime(bool on) { useSatelliteTime_ = on; }
  // All three from the writer manager's record.
  void setGpsWriterSettings(const ostrelin::GpsWriterSettings& settings) override;

  // Date and time fields per sentence code ("$GPRMC" ...), and position fields; a code that is
  // not in a table has no such fields.
  static const std::map<std::string, DateTimePos>& dateTimePositions();
  static const std::map<std::string, PosData>& positionFields();

  // Takes the message's first sentence apart into sentence; whether it is complete
  // (isCompleteSentence). A message without sentence text is not complete.
  static bool parseSentence(const GPSTraceMessage& message, NmeaSentence& sentence);
  // The same for a sentence text as a record holds it (line end included).
  static bool parseSentenceText(const std::string& text, NmeaSentence& sentence);
  // A "$GPRMC" text needs at least 13 tokens (header and 12 fields), a "$GPGGA" text at least
  // 15, and either one no second "$" (two sentences run together); any other text is complete.
  static bool isCompleteSentence(std::string_view text, size_t tokenCount);

  // The sentence's own date and time as UTC µs, with the fraction of its time field (up to µs),
  // in the years 2000 to 2099; 0 when its code has no date and time fields, they are missing or
  // they cannot be read. fractionDigits, when given, receives the digits the time field has
  // behind its point (at most 6): the resolution of the fix.
  static uint64_t getSatelliteTime(const NmeaSentence& sentence, unsigned* fractionDigits = nullptr);
  // The sentence's own time of day (hhmmss[.f...]) as µs since midnight, and the digits of its
  // fraction (at most 6 are read); false when its code has no time field or it cannot be read.
  static bool getTimeOfDay(const NmeaSentence& sentence, uint64_t& micros, unsigned& fractionDigits);

  // "$" talker type, "," and each field, "*", the two upper-case hexadecimal digits of the
  // checksum of the rebuilt text, CR LF. The parsed checksum is not used.
  static std::string buildSentence(const NmeaSentence& sentence);
  // The NMEA checksum of the characters between "$" (or "!") and "*": all of them exclusive-ored.
  static uint8_t checksumOf(std::string_view body);

  // NMEA (d)ddmm.mmm with its hemisphere as signed decimal degrees: ddmm.mmm for latitude,
  // dddmm.mmm for longitude; south and west are negative. A field too short to hold the degree
  // digits and one more character gives 0.
  static double toLatitude(const std::string& field, const std::string& hemisphere);
  static double toLongitude(const std::string& field, const std::string& hemisphere);

  // The number at the start of the text, "," or "." as decimal separator, leading blanks and
  // a sign allowed, trailing characters ignored; 0 when there is none or it is not finite.
  static double parseNumber(std::string_view text);

  // Appends text to out as XML character data, with "&", "<", ">", '"' and "'" as entity
  // references, so that it fits an element, an attribute value and a CDATA section alike. False,
  // with nothing appended, when the text holds what XML 1.0 cannot carry at all: bytes that are
  // not UTF-8 and control characters other than TAB, LF and CR.
  static bool appendXmlText(std::string& out, std::string_view text);

  void increaseIndent();
  // Never below 0.
  void decreaseIndent();
  void updateIndentText();

 protected:
  // Point times from the sentences' own date and time rather than the record time stamps. The
  // client's default until the writer manager says otherwise.
  bool useSatelliteTime_ = true;
  // A marker waiting for the next position (map formats): UTC µs, 0 = none; its number.
  uint64_t markerTime_ = 0;
  uint64_t markerNumber_ = 0;
  // The pending marker still has to move onto the satellite time scale.
  bool markerShiftPending_ = false;
  // Shown in the document head of the formats that have one.
  std::string loggerName_;
  std::string testDriver_;
  // indentLevel_ TAB characters, written before each indented XML line.
  uint32_t indentLevel_ = 0;
  std::string indentText_;
};
