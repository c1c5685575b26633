#include "messages/ethernet/MacAddress.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <iomanip>

#include "messages/core/StreamFormatGuard.h"

namespace {

bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// One "%hhx" field from [p, end): blanks, an optional sign, an optional "0x", hex digits. The
// value is what an unsigned conversion gives (largest value on overflow, negated modulo 2^64
// for a minus sign), cut to its low byte. False when no digit is found.
bool scanHexByte(const char*& p, const char* end, uint8_t& byte) {
  while (p != end && isCSpace(*p)) ++p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // The C library takes a "0x" whole even when no digit follows; its "0" then is the number.
  bool prefix = false;
  if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    prefix = true;
  }
  const char* digits = p;
  while (p != end && isHexDigit(*p)) ++p;
  if (p == digits && !prefix) return false;
  uint64_t value = 0;
  if (p == digits) {
    byte = 0;
    return true;
  }
  const auto result = std::from_chars(digits, p, value, 16);
  if (result.ec == std::errc::result_out_of_range) value = UINT64_MAX;
  if (negative) value = 0 - value;
  byte = static_cast<uint8_t>(value);
  return true;
}

}  // namespace

void MacAddress::loadBytes(const uint8_t* bytes, size_t count) {
  if (count > size) count = size;
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  value_ = value << ((size - count) * 8);
}

void MacAddress::toBytes(uint8_t* destination) const {
  for (size_t i = 0; i < size; ++i) destination[i] = static_cast<uint8_t>(value_ >> ((size - 1 - i) * 8));
}

int MacAddress::parse(const char* text, size_t length) {
  value_ = 0;
  const char* p = text;
  const char* const end = text == nullptr ? nullptr : text + length;
  // Nothing but blanks: the scan ends before its first field, as the C library's end of input.
  const char* firstNonBlank = p;
  while (firstNonBlank != end && isCSpace(*firstNonBlank)) ++firstNonBlank;
  if (firstNonBlank == end) return -1;

  uint8_t bytes[size] = {};
  size_t fields = 0;
  while (fields < size) {
    if (fields != 0) {
      if (p == end || *p != ':') break;
      ++p;
    }
    if (!scanHexByte(p, end, bytes[fields])) break;
    ++fields;
  }
  if (length != textLength || fields != size || p != end) {
    errno = EINVAL;
    return -1;
  }
  loadBytes(bytes, size);
  return 0;
}

void MacAddress::fromText(const char* text) {
  if (text == nullptr || parse(text, std::strlen(text)) != 0) setBroadcast();
}

std::ostream& operator<<(std::ostream& os, const MacAddress& address) {
  StreamFormatGuard guard(os);
  os.flags((os.flags() & std::ios_base::uppercase) | std::ios_base::hex | std::ios_base::fixed);
  os.fill('0');
  uint8_t bytes[MacAddress::size];
  address.toBytes(bytes);
  for (size_t i = 0; i < MacAddress::size; ++i) {
    if (i != 0) os << ':';
    os << std::setw(2) << static_cast<unsigned>(bytes[i]);
  }
  return os;
}

std::ostream& printMacAddress(std::ostream& os, MacAddress address) { return os << address; }
