#include "busdb/model/ModelNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace KRNXClientParser::ModelNumbers {

namespace modelnumbers_detail {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

struct Scanned {
  bool digits = false;    // at least one digit was read
  bool overflow = false;  // the magnitude passed 2^63
  bool negative = false;
  uint64_t magnitude = 0;
};

// Blanks, sign and digits; the magnitude stops growing once it passes 2^63, which is beyond
// every range asked for.
Scanned scanInteger(std::string_view text) {
  Scanned scanned;
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) scanned.negative = text[i++] == '-';
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    scanned.digits = true;
    if (scanned.overflow) continue;
    if (scanned.magnitude > kLimit / 10) {
      scanned.overflow = true;
      continue;
    }
    scanned.magnitude = scanned.magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
    if (scanned.magnitude > kLimit) scanned.overflow = true;
  }
  return scanned;
}

template <class Int>
bool fits(const Scanned& scanned) {
  if (scanned.overflow) return false;
  const uint64_t maxMagnitude = static_cast<uint64_t>(std::numeric_limits<Int>::max()) + (scanned.negative ? 1 : 0);
  return scanned.magnitude <= maxMagnitude;
}

template <class Int>
Int signedValue(const Scanned& scanned) {
  if (!scanned.negative) return static_cast<Int>(scanned.magnitude);
  return static_cast<Int>(-static_cast<int64_t>(scanned.magnitude - 1) - 1);
}

template <class Int>
Int lenient(const Scanned& scanned, bool& clamped) {
  clamped = false;
  if (!scanned.digits) return 0;
  if (!fits<Int>(scanned)) {
    clamped = true;
    return scanned.negative ? std::numeric_limits<Int>::min() : std::numeric_limits<Int>::max();
  }
  return signedValue<Int>(scanned);
}

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Blanks, sign, base prefix and digits of that base.
Scanned scanAutoBase(std::string_view text) {
  Scanned scanned;
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) scanned.negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '0') {
    // "0x" counts as a prefix only with a hexadecimal digit after it; otherwise the 0 is read.
    if (i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') && digitValue(text[i + 2]) < 16) {
      base = 16;
      i += 2;
    } else {
      base = 8;
    }
  }
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  for (; i < text.size() && digitValue(text[i]) < base; ++i) {
    scanned.digits = true;
    if (scanned.overflow) continue;
    const uint64_t digit = static_cast<uint64_t>(digitValue(text[i]));
    if (scanned.magnitude > (kLimit - digit) / static_cast<uint64_t>(base)) {
      scanned.overflow = true;
      continue;
    }
    scanned.magnitude = scanned.magnitude * static_cast<uint64_t>(base) + digit;
  }
  return scanned;
}

}  // namespace modelnumbers_detail

using namespace modelnumbers_detail;

int32_t decimalInt32(std::string_view text) {
  const Scanned scanned = scanInteger(text);
  if (!scanned.digits) throw std::invalid_argument("invalid stoi argument");
  if (!fits<int32_t>(scanned)) throw std::out_of_range("stoi argument out of range");
  return signedValue<int32_t>(scanned);
}

int32_t lenientInt32(std::string_view text) {
  bool clamped = false;
  return lenient<int32_t>(scanInteger(text), clamped);
}

int64_t lenientInt64(std::string_view text) {
  bool clamped = false;
  return lenient<int64_t>(scanInteger(text), clamped);
}

int32_t lenientInt32(std::string_view text, bool& clamped) { return lenient<int32_t>(scanInteger(text), clamped); }

int64_t lenientInt64(std::string_view text, bool& clamped) { return lenient<int64_t>(scanInteger(text), clamped); }

int64_t autoBaseInt64(std::string_view text, bool& clamped) { return lenient<int64_t>(scanAutoBase(text), clamped); }

WholeInteger wholeInt64(std::string_view text, bool hexadecimal, int64_t& value) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && isBlank(text[first])) ++first;
  while (last > first && isBlank(text[last - 1])) --last;
  bool negative = false;
  if (first < last && (text[first] == '+' || text[first] == '-')) negative = text[first++] == '-';
  uint64_t base = 10;
  if (hexadecimal && last - first > 2 && text[first] == '0' && (text[first + 1] == 'x' || text[first + 1] == 'X')) {
    base = 16;
    first += 2;
  }
  if (first == last) return WholeInteger::kNotANumber;
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  uint64_t magnitude = 0;
  bool overflow = false;
  for (size_t i = first; i < last; ++i) {
    const int digit = digitValue(text[i]);
    if (static_cast<uint64_t>(digit) >= base) return WholeInteger::kNotANumber;
    if (overflow) continue;
    if (magnitude > (kLimit - static_cast<uint64_t>(digit)) / base) {
      overflow = true;
      continue;
    }
    magnitude = magnitude * base + static_cast<uint64_t>(digit);
  }
  if (overflow || magnitude > kLimit - (negative ? 0 : 1)) return WholeInteger::kOutOfRange;
  if (!negative) {
    value = static_cast<int64_t>(magnitude);
  } else {
    value = magnitude == kLimit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
  }
  return WholeInteger::kRead;
}

namespace modelnumbers_detail {

enum class Reading { kRead, kTooLarge, kTooSmall, kNotANumber };

// Whether a number that lies beyond the range of a double (the text from_chars matched, without
// its sign) is too large rather than too small: the place of its first non-zero digit and its
// exponent tell, hexadecimal digits counting four binary places each.
bool isTooLarge(std::string_view number, bool hexadecimal) {
  const int64_t digitPlaces = hexadecimal ? 4 : 1;
  constexpr int64_t kFar = int64_t{1} << 40;  // beyond every exponent a double has
  size_t i = 0;
  int64_t order = 0;
  bool found = false;
  int64_t integerDigits = 0;
  const auto isDigit = [hexadecimal](char c) { return hexadecimal ? digitValue(c) < 16 : c >= '0' && c <= '9'; };
  for (; i < number.size() && isDigit(number[i]); ++i) {
    if (!found && number[i] != '0') found = true;
    if (found) ++integerDigits;
  }
  if (found) order = (integerDigits - 1) * digitPlaces;
  if (i < number.size() && number[i] == '.') {
    ++i;
    for (int64_t place = 1; i < number.size() && isDigit(number[i]); ++i, ++place) {
      if (!found && number[i] != '0') {
        found = true;
        order = -std::min(place, kFar) * digitPlaces;
      }
    }
  }
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E' || number[i] == 'p' || number[i] == 'P')) {
    ++i;
    bool negative = false;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
    int64_t exponent = 0;
    for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
      exponent = std::min(exponent * 10 + (number[i] - '0'), kFar);
    }
    order += negative ? -exponent : exponent;
  }
  return order > 0;
}

// The number at the text's start, the rest ignored; anyForm takes the hexadecimal forms and a
// plus sign as the C library does.
Reading readDouble(std::string_view text, bool anyForm, double& value) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || (anyForm && text[i] == '-'))) {
    negative = text[i] == '-';
    ++i;
    // A second sign after the first is no number.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) return Reading::kNotANumber;
  }
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  bool hexadecimal = false;
  std::from_chars_result read{first, std::errc::invalid_argument};
  double read_value = 0.0;
  if (anyForm && last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
    read = std::from_chars(first + 2, last, read_value, std::chars_format::hex);
    hexadecimal = true;
    // "0x" without hexadecimal digits after it is the number 0 followed by other text.
    if (read.ec == std::errc::invalid_argument) {
      read_value = 0.0;
      read = {first + 1, std::errc()};
    }
  } else {
    // from_chars reads a minus sign itself (decimalDouble leaves it to it).
    read = std::from_chars(first, last, read_value, std::chars_format::general);
  }
  if (read.ec == std::errc::result_out_of_range) {
    std::string_view number(first, static_cast<size_t>(read.ptr - first));
    if (hexadecimal) number.remove_prefix(2);
    if (!number.empty() && number.front() == '-') {
      negative = !negative;
      number.remove_prefix(1);
    }
    value = negative ? -0.0 : 0.0;
    return isTooLarge(number, hexadecimal) ? Reading::kTooLarge : Reading::kTooSmall;
  }
  if (read.ec != std::errc() || read.ptr == first) return Reading::kNotANumber;
  value = negative ? -read_value : read_value;
  return Reading::kRead;
}

double throwingDouble(std::string_view text, bool anyForm) {
  double value = 0.0;
  switch (readDouble(text, anyForm, value)) {
    case Reading::kRead:
      return value;
    case Reading::kTooLarge:
    case Reading::kTooSmall:
      throw std::out_of_range("stod argument out of range");
    case Reading::kNotANumber:
      break;
  }
  throw std::invalid_argument("invalid stod argument");
}

}  // namespace modelnumbers_detail

double decimalDouble(std::string_view text) { return throwingDouble(text, false); }

double anyDouble(std::string_view text) { return throwingDouble(text, true); }

ClampedNumber clampedDouble(std::string_view text, bool anyForm, double& value) {
  double read = 0.0;
  switch (readDouble(text, anyForm, read)) {
    case Reading::kRead:
      value = read;
      return ClampedNumber::kRead;
    case Reading::kTooLarge:
      value = std::signbit(read) ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
      return ClampedNumber::kClamped;
    case Reading::kTooSmall:
      value = read;
      return ClampedNumber::kClamped;
    case Reading::kNotANumber:
      break;
  }
  return ClampedNumber::kNotANumber;
}

bool isUpperCaseTrue(std::string_view text) {
  static constexpr std::string_view kTrue = "TRUE";
  if (text.size() != kTrue.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kTrue[i]) return false;
  }
  return true;
}

}  // namespace KRNXClientParser::ModelNumbers
