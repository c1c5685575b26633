#include "formats/gps/GPSBaseFile.h"

#include <charconv>
#include <cmath>

#include "common/TimeStampTexts.h"
#include "messages/inputs/GPSTraceMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace gpsbasefile {

// A header token shorter than this holds no talker and type ("$GPxx" at the least).
constexpr size_t kMinHeaderLength = 6;
// Tokens (header included) that a complete RMC and GGA sentence has at the least.
constexpr size_t kRmcTokens = 13;
constexpr size_t kGgaTokens = 15;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The integer at the start of the text as the C library's atoi reads it; 0 when there is none.
int leadingInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  return negative ? -value : value;
}

// Length of the UTF-8 sequence that starts at text[i] and that XML may carry; 0 when it is not
// one (a stray or overlong byte, a surrogate, a code point above U+10FFFF, a control character
// other than TAB, LF and CR, or U+FFFE and U+FFFF).
size_t xmlCharLength(std::string_view text, size_t i) {
  const auto b0 = static_cast<uint8_t>(text[i]);
  if (b0 < 0x80) return (b0 >= 0x20 || b0 == '\t' || b0 == '\n' || b0 == '\r') ? 1 : 0;
  size_t length = 0;
  uint32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto b = static_cast<uint8_t>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[length] || cp > 0x10FFFF) return 0;
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return 0;
  return length;
}

}  // namespace gpsbasefile

GPSBaseFile::GPSBaseFile() = default;

void GPSBaseFile::setGpsWriterSettings(const ostrelin::GpsWriterSettings& settings) {
  setUseSatelliteTime(settings.satelliteTime);
  setLoggerName(settings.loggerName);
  setTestDriver(settings.nameOfTester);
}

const std::map<std::string, GPSBaseFile::DateTimePos>& GPSBaseFile::dateTimePositions() {
  static const std::map<std::string, DateTimePos> table = {
      {"$PGRMI", {4, 5}}, {"$GPGGA", {-1, 0}}, {"$GPRMC", {8, 0}}, {"$GPGLL", {-1, 4}}, {"$PGRMF", {2, 3}},
  };
  return table;
}

const std::map<std::string, GPSBaseFile::PosData>& GPSBaseFile::positionFields() {
  static const std::map<std::string, PosData> table = {
      {"$GPGGA", {1, 3}}, {"$GPRMC", {2, 4}}, {"$GPGLL", {0, 2}}, {"$PGRMF", {5, 7}},
  };
  return table;
}

bool GPSBaseFile::parseSentence(const GPSTraceMessage& message, NmeaSentence& sentence) {
  return parseSentenceText(message.getFirstSentence(), sentence);
}

bool GPSBaseFile::parseSentenceText(const std::string& text, NmeaSentence& sentence) {
  sentence = NmeaSentence();
  std::string_view body = text;
  const size_t star = body.rfind('*');
  if (star != std::string_view::npos && star + 1 < body.size()) {
    sentence.checksum = std::string(body.substr(star + 1));
    body = body.substr(0, star);
  } else {
    // Without a checksum the record's line end would become part of the last field, and a
    // rebuilt sentence would carry it before its "*".
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
  }
  // Every comma starts a field, the last one too when it is empty: a GGA sentence without a
  // DGPS station ends in one, and a rebuilt sentence must keep it.
  std::vector<std::string> tokens;
  if (!body.empty()) {
    for (size_t start = 0;;) {
      const size_t comma = body.find(',', start);
      tokens.emplace_back(body.substr(start, comma - start));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  if (!tokens.empty()) {
    const std::string& header = tokens.front();
    if (header.size() >= gpsbasefile::kMinHeaderLength && (header[0] == '$' || header[0] == '!')) {
      sentence.talker = header.substr(1, 2);
      sentence.type = header.substr(3);
    }
    sentence.fields.assign(tokens.begin() + 1, tokens.end());
  }
  // A record without any sentence text carries nothing a writer could use.
  if (tokens.empty()) return false;
  return isCompleteSentence(text, tokens.size());
}

bool GPSBaseFile::isCompleteSentence(std::string_view text, size_t tokenCount) {
  size_t needed = 0;
  if (text.substr(0, 6) == "$GPRMC") {
    needed = gpsbasefile::kRmcTokens;
  } else if (text.substr(0, 6) == "$GPGGA") {
    needed = gpsbasefile::kGgaTokens;
  } else {
    return true;
  }
  return text.rfind('$') == 0 && tokenCount >= needed;
}

bool GPSBaseFile::getTimeOfDay(const NmeaSentence& sentence, uint64_t& micros, unsigned& fractionDigits) {
  const auto found = dateTimePositions().find(sentence.code());
  if (found == dateTimePositions().end()) return false;
  // -1 taken as unsigned is never below the count.
  const auto timePos = static_cast<uint32_t>(found->second.timePos);
  if (timePos >= sentence.fields.size()) return false;
  const std::string& text = sentence.fields[timePos];
  if (text.size() < 6) return false;
  for (size_t i = 0; i < 6; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  const int hour = gpsbasefile::leadingInteger(std::string_view(text).substr(0, 2));
  const int minute = gpsbasefile::leadingInteger(std::string_view(text).substr(2, 2));
  const int second = gpsbasefile::leadingInteger(std::string_view(text).substr(4, 2));
  if (hour > 23 || minute > 59 || second > 59) return false;
  uint64_t fraction = 0;
  unsigned digits = 0;
  if (text.size() > 6) {
    if ((text[6] != '.' && text[6] != ',') || text.size() == 7) return false;
    for (size_t i = 7; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      // Beyond µs the digits say nothing a time stamp can hold.
      if (digits < 6) {
        fraction = fraction * 10 + static_cast<uint64_t>(text[i] - '0');
        ++digits;
      }
    }
  }
  for (unsigned d = digits; d < 6; ++d) fraction *= 10;
  micros = (static_cast<uint64_t>(hour) * 3600 + minute * 60 + second) * 1000000ULL + fraction;
  fractionDigits = digits;
  return true;
}

uint64_t GPSBaseFile::getSatelliteTime(const NmeaSentence& sentence, unsigned* fractionDigits) {
  const auto found = dateTimePositions().find(sentence.code());
  if (found == dateTimePositions().end()) return 0;
  const auto datePos = static_cast<uint32_t>(found->second.datePos);
  if (datePos >= sentence.fields.size()) return 0;
  uint64_t timeOfDay = 0;
  unsigned digits = 0;
  if (!getTimeOfDay(sentence, timeOfDay, digits)) return 0;
  const std::string& date = sentence.fields[datePos];
  if (date.size() < 6) return 0;
  // ddmmyy -> yymmdd; midnight of that day, then the time of day.
  const std::string ordered = date.substr(date.size() - 2) + date.substr(2, 2) + date.substr(0, 2);
  const uint64_t midnight = isoStringToTimestamp("20" + ordered + "_000000");
  if (midnight == 0) return 0;
  if (fractionDigits != nullptr) *fractionDigits = digits;
  return midnight + timeOfDay;
}

uint8_t GPSBaseFile::checksumOf(std::string_view body) {
  uint8_t sum = 0;
  for (const char c : body) sum ^= static_cast<uint8_t>(c);
  return sum;
}

std::string GPSBaseFile::buildSentence(const NmeaSentence& sentence) {
  std::string text = "$" + sentence.talker + sentence.type;
  for (const std::string& field : sentence.fields) {
    text += ',';
    text += field;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  const uint8_t sum = checksumOf(std::string_view(text).substr(1));
  text += '*';
  text += kHex[sum >> 4];
  text += kHex[sum & 0x0F];
  text += "\r\n";
  return text;
}

double GPSBaseFile::toLatitude(const std::string& field, const std::string& hemisphere) {
  if (field.size() < 3) return 0;
  const double value = gpsbasefile::leadingInteger(std::string_view(field).substr(0, 2)) +
                       parseNumber(std::string_view(field).substr(2)) / 60.0;
  return hemisphere == "S" || hemisphere == "s" ? -value : value;
}

double GPSBaseFile::toLongitude(const std::string& field, const std::string& hemisphere) {
  if (field.size() < 4) return 0;
  const double value = gpsbasefile::leadingInteger(std::string_view(field).substr(0, 3)) +
                       parseNumber(std::string_view(field).substr(3)) / 60.0;
  return hemisphere == "W" || hemisphere == "w" ? -value : value;
}

double GPSBaseFile::parseNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && gpsbasefile::isBlank(text[i])) ++i;
  // from_chars takes a minus but no plus.
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string number(text.substr(i));
  for (char& c : number)
    if (c == ',') c = '.';
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // from_chars would also take "inf", "nan" and a second sign.
  if (error != std::errc() || end == number.data() || !std::isfinite(value) || number[0] == '-' ||
      number[0] == '+')
    return 0;
  return negative ? -value : value;
}

bool GPSBaseFile::appendXmlText(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = gpsbasefile::xmlCharLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  out.reserve(out.size() + text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      // As references, since a parser turns them into blanks in attribute values and a CR
      // into a LF everywhere.
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
  return true;
}

void GPSBaseFile::increaseIndent() {
  ++indentLevel_;
  updateIndentText();
}

void GPSBaseFile::decreaseIndent() {
  if (indentLevel_ > 0) --indentLevel_;
  updateIndentText();
}

void GPSBaseFile::updateIndentText() { indentText_.assign(indentLevel_, '\t'); }
