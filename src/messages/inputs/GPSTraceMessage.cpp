/*
 * Keeps the NMEA sentences of a GPS record as text, reads fields and numbers out of them and
 * writes the record back. The factory, the constructors and addSentence all store through
 * insertSentence, which settles line end and address and fills sentences_, the map the readers
 * work from. readRmcFields and readGgaFields copy text fields into members, while getRmcValues and
 * getGgaValues compute numbers afresh and change nothing in the message. While recordedPayload_ is
 * set, writing and length use it instead of the map, so a change to the map has to clear it.
 */
#include "messages/inputs/GPSTraceMessage.h"

#include <charconv>
#include <limits>
#include <locale>
#include <sstream>
#include <string_view>
#include <vector>

#include "common/StringUtils.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageIds.h"
#include "messages/core/StreamFormatGuard.h"

namespace {

constexpr const char* kGPSLengthError = "GPSTraceMessage too short";
constexpr int32_t kNoSentenceCode = 5;
constexpr size_t kCodeLength = 6;
constexpr const char* kRmcCode = "$GPRMC";
constexpr const char* kGgaCode = "$GPGGA";

// NMEA numbers are written with a point whatever the host's locale says, so they are read
// without one: leading blanks and a sign as the C library allows, then the number itself.
double readDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  double value = 0;
  const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
  // Text without a number, an empty field included, and a number outside the range of double read
  // as 0. Text behind the number is no error: 545.4M gives 545.4.
  if (result.ec != std::errc()) return 0;
  return negative ? -value : value;
}

int64_t readInteger(std::string_view text) { return parseIntegerPrefix(text, 10); }

// Fields of a sentence after its address: the first (count - 1) end at commas, the last at the
// checksum star; a field that the text does not reach is empty.
std::vector<std::string> splitFields(const std::string& sentence, size_t count) {
  std::vector<std::string> fields(count);
  size_t pos = sentence.find(',');
  pos = pos == std::string::npos ? sentence.size() : pos + 1;
  for (size_t n = 0; n < count && pos < sentence.size(); ++n) {
    // Only the last field looks for the star: with count 12, n 0 to 10 search for a comma and n 11
    // for the star, which keeps the checksum out of the mode indicator.
    const size_t end = sentence.find(n + 1 < count ? ',' : '*', pos);
    if (end == std::string::npos) {
      fields[n] = sentence.substr(pos);
      pos = sentence.size();
    } else {
      fields[n] = sentence.substr(pos, end - pos);
      // Stepping over just one separator makes two commas in a row yield an empty field, so later
      // fields keep their places.
      pos = end + 1;
    }
  }
  return fields;
}

// Field n (1 = the first after the address) of a sentence split at every comma; empty when
// the sentence has fewer fields.
class CommaFields {
 public:
  // The address lands at index 0, so the indexes equal the field numbers of the sentence. The
  // checksum stays attached to the last field.
  explicit CommaFields(const std::string& sentence) : fields_(splitByChar(sentence, ',')) {}
  std::string_view operator[](size_t n) const { return n < fields_.size() ? std::string_view(fields_[n]) : ""; }

 private:
  std::vector<std::string> fields_;
};

uint16_t wholeDegrees(std::string_view text) { return static_cast<uint16_t>(readInteger(text) / 100); }

double degreesOf(std::string_view text) {
  // 4807.038 reads as the integer 4807 and gives 48 degrees; 4807.038 - 4800 leaves 7.038 minutes,
  // and 48 + 7.038 / 60 is about 48.1173.
  const uint16_t degrees = wholeDegrees(text);
  return degrees + (readDecimal(text) - 100.0 * degrees) / 60.0;
}

// "48°7.038 N": degrees, the degree sign, minutes with three decimals, the hemisphere.
void writeAngle(std::ostream& os, const std::string& angle, const std::string& hemisphere) {
  // The three decimals come from the stream: the caller has to set fixed notation and precision 3
  // before this call.
  const uint16_t degrees = wholeDegrees(angle);
  os << degrees << "\xC2\xB0" << (readDecimal(angle) - 100.0 * degrees) << ' ' << hemisphere;
}

}  // namespace

GPSTraceMessage::GPSTraceMessage(uint64_t timeStamp, const std::string& text) : MessageBase(MSGID_GPS, timeStamp) {
  insertSentence(text);
}

// A null pointer counts as empty text, which insertSentence stores as a lone line feed under a
// code of that one character.
GPSTraceMessage::GPSTraceMessage(uint64_t timeStamp, const char* text, size_t count)
    : GPSTraceMessage(timeStamp, text == nullptr ? std::string() : std::string(text, count)) {}

bool GPSTraceMessage::insertSentence(std::string text) {
  // Every stored sentence ends with a line feed: it separates the sentences in a written payload,
  // and print cuts off one last character relying on it.
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  // Combined and other-system receivers report e.g. $GNRMC or $GLGGA: one code per sentence
  // kind keeps the readers independent of the receiver.
  if (text.size() >= 3 && text[0] == '$' && text[1] == 'G') text[2] = 'P';
  // The code is cut after the address was rewritten and before the text is moved away. A $GLGGA
  // sentence is thus stored under $GPGGA, with the changed address in its text as well.
  std::string code = text.substr(0, kCodeLength);
  // emplace leaves an existing entry alone, so the first sentence of a code wins, and false tells
  // addSentence that nothing changed.
  return sentences_.emplace(std::move(code), std::move(text)).second;
}

std::unique_ptr<MessageBase> GPSTraceMessage::create(const uint8_t* record, size_t size) {
  ByteReader in = ByteReader::forRecord(record, size, kGPSLengthError);
  const std::string payload = in.readRemainingString();

  // The record's sentence is its first line: leading line feeds skipped, ended by a line feed
  // or a zero byte. A receiver that puts more lines into one record ("$GPRMC...\r\n$GPGGA...")
  // keeps them in the written-back payload, but the message reads the first one only.
  const size_t start = payload.find_first_not_of('\n');
  // The explicit length 2 keeps the zero byte in the search set; a plain literal would end before
  // it.
  const size_t end = start == std::string::npos ? start : payload.find_first_of(std::string("\n\0", 2), start);
  if (start == std::string::npos || end == start) {
    throw InvalidMessageException(kNoSentenceCode, "GPSTraceMessage: No NMEA code found.");
  }
  const size_t length = end == std::string::npos ? end : end - start;
  auto message = std::make_unique<GPSTraceMessage>(in.recordTimeStamp(), payload.substr(start, length));
  message->setFlagWord(in.recordFlagWord());
  // Kept whole, since the map holds just one line with a rewritten address: a $GNRMC record would
  // otherwise be written back as $GPRMC.
  message->recordedPayload_ = payload;
  return message;
}

void GPSTraceMessage::addSentence(const std::string& text) {
  // Only a sentence that was really stored drops the payload. A repeated code leaves the map as it
  // was, so the payload read from the record still stands.
  if (insertSentence(text)) recordedPayload_.reset();
  readRmcFields();
  readGgaFields();
}

std::string GPSTraceMessage::getFirstSentence() const {
  return sentences_.empty() ? std::string() : sentences_.begin()->second;
}

bool GPSTraceMessage::readRmcFields() {
  const auto found = sentences_.find(kRmcCode);
  if (found == sentences_.end()) return false;
  // The 12 equals the number of members in nmeaRmcFields_t, which are filled in declaration order;
  // a new member needs both the count and the list changed.
  const std::vector<std::string> f = splitFields(found->second, 12);
  rmcFields_ = nmeaRmcFields_t{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11]};
  return true;
}

bool GPSTraceMessage::readGgaFields() {
  const auto found = sentences_.find(kGgaCode);
  if (found == sentences_.end()) return false;
  const std::vector<std::string> f = splitFields(found->second, 14);
  ggaFields_ =
      nmeaGgaFields_t{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11], f[12], f[13]};
  return true;
}

bool GPSTraceMessage::getRmcValues(gpsRmcValues_t& values) const {
  const auto found = sentences_.find(kRmcCode);
  if (found == sentences_.end()) return false;
  const CommaFields f(found->second);
  values.time = readInteger(f[1]);
  // Only the first letter counts, and an empty status is invalid. The position is filled in either
  // way, so callers have to look at valid.
  values.valid = !f[2].empty() && f[2][0] == 'A';
  values.latitude = degreesOf(f[3]);
  // The hemisphere letter supplies the sign of the angle. Any letter but S, or an empty field,
  // leaves it as read.
  if (!f[4].empty() && f[4][0] == 'S') values.latitude = -values.latitude;
  values.longitude = degreesOf(f[5]);
  if (!f[6].empty() && f[6][0] == 'W') values.longitude = -values.longitude;
  // The sentence gives knots: 22.4 becomes 22.4 * 1.852 = 41.4848 km/h.
  values.speedKmh = 1.852 * readDecimal(f[7]);
  values.course = readDecimal(f[8]);
  values.date = readInteger(f[9]);
  return true;
}

bool GPSTraceMessage::getGgaValues(gpsGgaValues_t& values) const {
  const auto found = sentences_.find(kGgaCode);
  if (found == sentences_.end()) return false;
  const CommaFields f(found->second);
  values.timeValid = !f[1].empty();
  values.time = readInteger(f[1]);
  values.latitude = degreesOf(f[2]);
  if (!f[3].empty() && f[3][0] == 'S') values.latitude = -values.latitude;
  values.longitude = degreesOf(f[4]);
  if (!f[5].empty() && f[5][0] == 'W') values.longitude = -values.longitude;
  values.satelliteCount = static_cast<uint16_t>(readInteger(f[7]));
  values.altitude = readDecimal(f[9]);
  return true;
}

// Refreshes the field members before use, which is why it is not const; the pointers below aim
// into those members.
std::string GPSTraceMessage::getPositionText() {
  const std::string* latitude = nullptr;
  const std::string* latitudeHemisphere = nullptr;
  const std::string* longitude = nullptr;
  const std::string* longitudeHemisphere = nullptr;
  const std::string* altitude = nullptr;
  const std::string* altitudeUnit = nullptr;
  // A satellite count of 00 counts as no position, so the RMC sentence gets its turn. When GGA is
  // used, the RMC fields are not refreshed.
  if (readGgaFields() && !ggaFields_.satelliteCount.empty() && readInteger(ggaFields_.satelliteCount) != 0) {
    latitude = &ggaFields_.latitude;
    latitudeHemisphere = &ggaFields_.latitudeHemisphere;
    longitude = &ggaFields_.longitude;
    longitudeHemisphere = &ggaFields_.longitudeHemisphere;
    altitude = &ggaFields_.altitude;
    altitudeUnit = &ggaFields_.altitudeUnit;
  } else if (readRmcFields() && rmcFields_.status == "A") {
    latitude = &rmcFields_.latitude;
    latitudeHemisphere = &rmcFields_.latitudeHemisphere;
    longitude = &rmcFields_.longitude;
    longitudeHemisphere = &rmcFields_.longitudeHemisphere;
  } else {
    return std::string();
  }
  std::ostringstream os;
  // A new stream takes the global locale, which might write 7,038 for 7.038.
  os.imbue(std::locale::classic());
  os.setf(std::ios_base::fixed, std::ios_base::floatfield);
  os.precision(3);
  writeAngle(os, *latitude, *latitudeHemisphere);
  os << ", ";
  writeAngle(os, *longitude, *longitudeHemisphere);
  // The pointer is null after the RMC branch. The altitude is copied as text, so precision 3 does
  // not touch it: 545.4 stays 545.4.
  if (altitude != nullptr && !altitude->empty()) os << ", " << *altitude << *altitudeUnit;
  return os.str();
}

std::unique_ptr<MessageBase> GPSTraceMessage::clone() const { return std::make_unique<GPSTraceMessage>(*this); }

uint32_t GPSTraceMessage::writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const {
  return writeRecord(cursor, capacity, withSync, [&](ByteWriter& out) {
    // getLength picks between payload and map by the same test; the two have to change together,
    // or the length no longer fits the bytes written.
    if (recordedPayload_) {
      out.writeString(*recordedPayload_);
    } else {
      for (const auto& entry : sentences_) out.writeString(entry.second);
    }
  });
}

uint32_t GPSTraceMessage::getLength() const {
  size_t length = MessageBase::getLength();
  if (recordedPayload_) {
    length += recordedPayload_->size();
  } else {
    for (const auto& entry : sentences_) length += entry.second.size();
  }
  // Beyond 32 bits the record cannot be written anyway; the base refuses any length above 16.
  return length > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                       : static_cast<uint32_t>(length);
}

bool GPSTraceMessage::equals(const MessageBase& other) const {
  const auto* gps = dynamic_cast<const GPSTraceMessage*>(&other);
  // The payload is not compared: records with $GNRMC and $GPRMC and the same rest are equal,
  // although they are written back with different bytes.
  return gps != nullptr && gps->sentences_ == sentences_;
}

std::ostream& GPSTraceMessage::print(std::ostream& os) const {
  StreamFormatGuard guard(os);
  printMessageHeader(os, *this);
  os << "  GPS         |";
  for (const auto& entry : sentences_) {
    // The last character is the line feed (for the bare address "$G" it became the 'P').
    std::string_view text = entry.second;
    if (!text.empty()) text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    os << ' ' << text;
  }
  return os;
}

std::string GPSTraceMessage::toString() const { return printedLine(); }

std::string GPSTraceMessage::getChannelName() const { return "GPS"; }

int64_t GPSTraceMessage::getChannelKey() const { return makeChannelKey(BUSID_GPS, 0, getModuleIndex()); }

std::ostream& operator<<(std::ostream& os, const GPSTraceMessage& message) { return message.print(os); }

std::ostream& operator<<(std::ostream& os, const nmeaRmcFields_t& f) {
  return os << "1. UTC time = " << f.utcTime << '\n'
            << "2. Status = " << f.status << '\n'
            << "3. Latitude = " << f.latitude << '\n'
            << "4. Latitude hemisphere = " << f.latitudeHemisphere << '\n'
            << "5. Longitude = " << f.longitude << '\n'
            << "6. Longitude hemisphere = " << f.longitudeHemisphere << '\n'
            << "7. Speed = " << f.speed << '\n'
            << "8. Course = " << f.course << '\n'
            << "9. UTC date = " << f.utcDate << '\n'
            << "10. Magnetic = " << f.magneticVariation << '\n'
            << "11. Magnetic direction = " << f.magneticDirection << '\n'
            << "12. Mode indicator = " << f.modeIndicator << '\n';
}

std::ostream& operator<<(std::ostream& os, const nmeaGgaFields_t& f) {
  return os << "1. UTC time = " << f.utcTime << '\n'
            << "2. Latitude = " << f.latitude << '\n'
            << "3. Latitude hemisphere = " << f.latitudeHemisphere << '\n'
            << "4. Longitude = " << f.longitude << '\n'
            << "5. Longitude hemisphere = " << f.longitudeHemisphere << '\n'
            << "6. GPS quality indicator = " << f.qualityIndicator << '\n'
            << "7. Number of satellites = " << f.satelliteCount << '\n'
            << "8. Horizontal delution = " << f.horizontalDilution << '\n'
            << "9. Altitude = " << f.altitude << '\n'
            << "10. Altitude unit = " << f.altitudeUnit << '\n'
            << "11. Geodial separation = " << f.geoidalSeparation << '\n'
            << "12. Geodial unit = " << f.geoidalSeparationUnit << '\n'
            << "13. Age GPS data = " << f.dgpsAge << '\n'
            << "14. Reference id = " << f.referenceId << '\n';
}

// The hemisphere is a separate field, so the caller has to apply the sign, as getRmcValues does.
double nmeaToDegrees(const std::string& text) { return degreesOf(text); }
