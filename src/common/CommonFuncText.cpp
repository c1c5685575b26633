#include "common/CommonFunc.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "common/HostTimeZone.h"
#include "common/StringUtils.h"
#include "common/TextEncoding.h"

std::vector<std::string> CommonFunc::splitString(const std::string& text, const std::string& delimiter,
                                                 bool wholeDelimiter) {
  std::vector<std::string> pieces;
  if (delimiter.empty()) {
    if (!text.empty()) pieces.push_back(text);
    return pieces;
  }
  size_t pos = 0;
  while (pos < text.size()) {
    size_t hit = wholeDelimiter ? text.find(delimiter, pos) : text.find_first_of(delimiter, pos);
    if (hit == std::string::npos) {
      pieces.push_back(text.substr(pos));
      break;
    }
    pieces.push_back(text.substr(pos, hit - pos));
    pos = hit + (wholeDelimiter ? delimiter.size() : 1);
  }
  return pieces;
}

namespace {

// Lower case of the C locale: only A..Z change.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsFolded(std::string_view a, std::string_view b, bool caseSensitive) {
  if (caseSensitive) return a == b;
  for (size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

}  // namespace

bool CommonFunc::startsWith(const std::string& text, const std::string& prefix, bool caseSensitive) {
  if (text.size() < prefix.size()) return false;
  return equalsFolded(std::string_view(text).substr(0, prefix.size()), prefix, caseSensitive);
}

bool CommonFunc::endsWith(const std::string& text, const std::string& suffix, bool caseSensitive) {
  if (text.size() < suffix.size()) return false;
  return equalsFolded(std::string_view(text).substr(text.size() - suffix.size()), suffix, caseSensitive);
}

void CommonFunc::trim(std::string& text) {
  size_t start = 0;
  while (start < text.size() && isAsciiSpace(text[start])) ++start;
  size_t end = text.size();
  while (end > start && isAsciiSpace(text[end - 1])) --end;
  text = text.substr(start, end - start);
}

std::string CommonFunc::toString(uint64_t value) { return std::to_string(value); }

int32_t CommonFunc::compareVersions(const std::string& first, const std::string& second, int32_t maxParts) {
  std::vector<std::string> a = splitString(first, ".", false);
  std::vector<std::string> b = splitString(second, ".", false);
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    int64_t x = parseIntegerPrefix(a[i], 10);
    int64_t y = parseIntegerPrefix(b[i], 10);
    if (x > y) return 1;
    if (y > x) return 2;
    if (maxParts != -1 && static_cast<int64_t>(i) + 1 >= maxParts) return 0;
  }
  if (a.size() == b.size()) return 0;
  return a.size() > b.size() ? 1 : 2;
}

std::string CommonFunc::fromUtf8(const std::string& text) { return ::utf8ToAnsi(text); }

std::string CommonFunc::fromUtf8(const char* text) { return ::utf8ToAnsi(text); }

uint16_t CommonFunc::readUInt16(const uint8_t* bytes, int32_t position, bool littleEndian) {
  const uint8_t* p = bytes + position;
  return littleEndian ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t CommonFunc::readUInt32(const uint8_t* bytes, int32_t position, bool littleEndian) {
  const uint8_t* p = bytes + position;
  if (littleEndian) return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void CommonFunc::appendUInt16(uint16_t value, std::vector<uint8_t>& bytes, bool littleEndian) {
  const auto low = static_cast<uint8_t>(value & 0xFF);
  const auto high = static_cast<uint8_t>(value >> 8);
  bytes.push_back(littleEndian ? low : high);
  bytes.push_back(littleEndian ? high : low);
}

int64_t CommonFunc::calcPercentage(uint64_t part, uint64_t total) {
  if (total == 0) return 0;
  double percent = static_cast<double>(part) / static_cast<double>(total) * 100.0;
  // Far beyond 100 % only when part is huge against total; keep the conversion defined.
  if (percent >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(percent);
}

uint64_t CommonFunc::convertGiBToGB(uint64_t value) {
  double gb = static_cast<double>(value) * 1073741824.0 / 1000000000.0 + 0.5;
  if (gb >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(gb);
}

std::string CommonFunc::getPosixTimeZone() {
  const char* zoneInfoDir = std::getenv("TZDIR");
  return hostPosixTimeZone(std::getenv("TZ"), "/etc/localtime",
                           zoneInfoDir && *zoneInfoDir ? zoneInfoDir : "/usr/share/zoneinfo");
}
