#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "messages/core/MessageBase.h"

// The comma-separated fields of an RMC sentence after its address, as text.
struct nmeaRmcFields_t {
  std::string utcTime;
  std::string status;
  std::string latitude;
  std::string latitudeHemisphere;
  std::string longitude;
  std::string longitudeHemisphere;
  std::string speed;
  std::string course;
  std::string utcDate;
  std::string magneticVariation;
  std::string magneticDirection;
  std::string modeIndicator;
};

// The comma-separated fields of a GGA sentence after its address, as text.
struct nmeaGgaFields_t {
  std::string utcTime;
  std::string latitude;
  std::string latitudeHemisphere;
  std::string longitude;
  std::string longitudeHemisphere;
  std::string qualityIndicator;
  std::string satelliteCount;
  std::string horizontalDilution;
  std::string altitude;
  std::string altitudeUnit;
  std::string geoidalSeparation;
  std::string geoidalSeparationUnit;
  std::string dgpsAge;
  std::string referenceId;
};

// Numeric reading of an RMC sentence.
struct gpsRmcValues_t {
  int64_t time = 0;        // hhmmss of the UTC time, fraction dropped (12:35:19.00 gives 123519)
  bool valid = false;      // status 'A'
  double latitude = 0;     // degrees, south negative
  double longitude = 0;    // degrees, west negative
  double speedKmh = 0;     // speed over ground, km/h
  double course = 0;       // course over ground, degrees
  int64_t date = 0;        // ddmmyy
};

// Numeric reading of a GGA sentence.
struct gpsGgaValues_t {
  int64_t time = 0;  // hhmmss of the UTC time
  bool timeValid = false;
  double latitude = 0;
  double longitude = 0;
  uint16_t satelliteCount = 0;
  double altitude = 0;  // as written; the unit field is not applied
};

// The GPS trace record (ID 0x16): NMEA 0183 sentences of the logger's receiver, kept as text.
//
// Record payload after the 14-byte header: the sentences one after the other, each ending with
// a line feed (a carriage return may stand before it); no separator, no terminator. Sentences
// are keyed by their first six characters ("$GPRMC"); addresses of other satellite systems
// ("$GNRMC", "$GLGGA") are stored under the GPS address, so one set of readers serves all
// receivers. A message decoded from a record holds the record's first sentence; it writes back
// the payload as it was read (the receiver's own addresses, further lines, line ends and filler
// included) until a sentence is added; a message built here writes the stored sentences in
// code order.
class GPSTraceMessage : public MessageBase {
 public:
  // Code -> whole sentence; a stored sentence never changes.
  using SentenceMap = std::map<std::string, std::string>;

  // Stores the text as one sentence (line feed appended when missing).
  GPSTraceMessage(uint64_t timeStamp, const std::string& text);
  GPSTraceMessage(uint64_t timeStamp, const char* text, size_t count);
  GPSTraceMessage(const GPSTraceMessage& other) = default;

  // Parse factory of ID 0x16. The first non-empty line of the payload, up to a line feed or a
  // zero byte, becomes the sentence; the record is written back whole. Refuses (code 3) a record
  // shorter than its header or whose length word disagrees with its bytes, and (code 5) a
  // payload without text before its first zero byte.
  static std::unique_ptr<MessageBase> create(const uint8_t* record, size_t size);

  // Adds one sentence like the constructor (a code stored already keeps its sentence), then
  // splits the RMC and GGA sentences into their field records.
  void addSentence(const std::string& text);
  // The sentence of the smallest code, line end included; empty when none is stored.
  std::string getFirstSentence() const;
  const SentenceMap& getSentences() const { return sentences_; }

  // Split the stored "$GPRMC" / "$GPGGA" sentence into the field records; false (records
  // unchanged) when that sentence is not stored.
  bool readRmcFields();
  bool readGgaFields();
  const nmeaRmcFields_t& getRmcFields() const { return rmcFields_; }
  const nmeaGgaFields_t& getGgaFields() const { return ggaFields_; }

  // Numeric readings; false (values unchanged) when the sentence is not stored.
  bool getRmcValues(gpsRmcValues_t& values) const;
  bool getGgaValues(gpsGgaValues_t& values) const;

  // "48°7.038 N, 11°31.000 E, 545.4M" from a GGA sentence with satellites, else from a valid
  // RMC sentence (no altitude); empty when neither is there.
  std::string getPositionText();

  std::unique_ptr<MessageBase> clone() const override;
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  uint32_t getLength() const override;
  // Same sentences under the same codes; time stamp and field records do not count.
  bool equals(const MessageBase& other) const override;
  std::ostream& print(std::ostream& os) const override;
  std::string toString() const override;
  std::string getChannelName() const override;
  int64_t getChannelKey() const override;

 private:
  // Constructor steps: line end, GPS address; false when the code was stored already.
  bool insertSentence(std::string text);

  SentenceMap sentences_;
  // The payload of the record the message was decoded from, until a sentence is added.
  std::optional<std::string> recordedPayload_;
  nmeaRmcFields_t rmcFields_;
  nmeaGgaFields_t ggaFields_;
};

std::ostream& operator<<(std::ostream& os, const GPSTraceMessage& message);
// One "n. Label = value" line per field.
std::ostream& operator<<(std::ostream& os, const nmeaRmcFields_t& fields);
std::ostream& operator<<(std::ostream& os, const nmeaGgaFields_t& fields);

// An NMEA angle (d)ddmm.mmm in degrees: 4807.038 gives 48 + 7.038 / 60.
double nmeaToDegrees(const std::string& text);
