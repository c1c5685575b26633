#include "common/StringUtils.h"

#include <locale.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Shared scan of strtoll/strtoull: sign, base and the magnitude (saturated at 2^64 - 1).
struct IntegerScan {
  bool negative = false;
  bool overflow = false;
  uint64_t magnitude = 0;
};

IntegerScan scanInteger(std::string_view text, int base) {
  IntegerScan r;
  size_t i = 0;
  while (i < text.size() && isAsciiSpace(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) r.negative = text[i++] == '-';
  auto hexDigitAt = [&](size_t k) { return k < text.size() && digitValue(text[k]) < 16; };
  if ((base == 0 || base == 16) && i + 1 < text.size() && text[i] == '0' &&
      (text[i + 1] == 'x' || text[i + 1] == 'X') && hexDigitAt(i + 2)) {
    base = 16;
    i += 2;
  } else if (base == 0) {
    base = (i < text.size() && text[i] == '0') ? 8 : 10;
  }
  for (; i < text.size(); ++i) {
    int d = digitValue(text[i]);
    if (d >= base) break;
    if (r.magnitude > (std::numeric_limits<uint64_t>::max() - d) / base) {
      r.overflow = true;
    } else {
      r.magnitude = r.magnitude * base + d;
    }
  }
  return r;
}

void appendBytes(std::vector<uint8_t>& target, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (n != 0 && p >= target.data() && p < target.data() + target.size()) {
    std::vector<uint8_t> copy(p, p + n);  // the source is the target itself
    target.insert(target.end(), copy.begin(), copy.end());
  } else {
    target.insert(target.end(), p, p + n);
  }
}

void appendLength8(std::vector<uint8_t>& target, size_t n) { target.push_back(static_cast<uint8_t>(n & 0xFF)); }

void appendLength16(std::vector<uint8_t>& target, size_t n) {
  target.push_back(static_cast<uint8_t>((n >> 8) & 0xFF));
  target.push_back(static_cast<uint8_t>(n & 0xFF));
}

}  // namespace

std::string trimRight(const std::string& text, const std::string& set) {
  std::string copy = text;
  return trimRightInPlace(copy, set);
}

std::string& trimRightInPlace(std::string& text, const std::string& set) {
  size_t last = text.find_last_not_of(set);
  text.erase(last == std::string::npos ? 0 : last + 1);
  return text;
}

std::vector<std::string> splitByChar(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  splitByChar(text, separator, pieces);
  return pieces;
}

void splitByChar(const std::string& text, char separator, std::vector<std::string>& pieces) {
  size_t start = 0;
  for (;;) {
    size_t hit = text.find(separator, start);
    if (hit == std::string::npos) {
      pieces.push_back(text.substr(start));
      return;
    }
    pieces.push_back(text.substr(start, hit - start));
    start = hit + 1;
  }
}

std::vector<std::string> splitWhitespace(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isAsciiSpace(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !isAsciiSpace(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

std::string& replaceAll(std::string& text, const std::string& search, const std::string& replacement) {
  // An empty search text matches everywhere without moving on; leave the text alone.
  if (search.empty()) return text;
  for (size_t pos = text.find(search); pos != std::string::npos;
       pos = text.find(search, pos + replacement.size())) {
    text.replace(pos, search.size(), replacement);
  }
  return text;
}

int compareVersionTexts(const std::string& first, const std::string& second, int8_t partLimit) {
  std::vector<std::string> a = splitByChar(first, '.');
  std::vector<std::string> b = splitByChar(second, '.');
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    int64_t x = parseIntegerPrefix(a[i], 10);
    int64_t y = parseIntegerPrefix(b[i], 10);
    if (x != y) return x > y ? 1 : -1;
    if (partLimit != -1 && i + 1 >= static_cast<uint8_t>(partLimit)) return 0;
  }
  if (a.size() == b.size()) return 0;
  return a.size() > b.size() ? 1 : -1;
}

uint32_t integerSqrt(uint32_t value, uint64_t startGuess) {
  if (value <= 4) return (value + 1) / 2;
  // Work in tenths so that the final division rounds to the nearest whole number.
  const uint64_t n = static_cast<uint64_t>(value) * 100;
  // A guess beyond any 32-bit root would overflow the iteration (or make it divide by 0).
  uint64_t estimate = (startGuess == 0 || startGuess > 0xFFFFFFFFu) ? n / 2 : startGuess * 10;
  uint64_t next;
  for (;;) {
    next = (estimate + n / estimate) / 2;
    uint64_t diff = next > estimate ? next - estimate : estimate - next;
    if (diff <= 4) break;
    estimate = next;
  }
  return static_cast<uint32_t>((next + 5) / 10);
}

std::string bitIndexList(uint64_t value, const char* separator) {
  std::string out;
  for (int bit = 0; bit < 64; ++bit) {
    if (!(value & (uint64_t{1} << bit))) continue;
    if (!out.empty() && separator) out += separator;
    out += std::to_string(bit);
  }
  return out;
}

int64_t parseIntegerPrefix(std::string_view text, int base) {
  IntegerScan r = scanInteger(text, base);
  constexpr uint64_t maxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (r.negative) {
    if (r.overflow || r.magnitude > maxPositive + 1) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(0 - r.magnitude);
  }
  if (r.overflow || r.magnitude > maxPositive) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(r.magnitude);
}

uint64_t parseUnsignedPrefix(std::string_view text, int base) {
  IntegerScan r = scanInteger(text, base);
  if (r.overflow) return std::numeric_limits<uint64_t>::max();
  return r.negative ? 0 - r.magnitude : r.magnitude;
}

double parseDoublePrefix(std::string_view text) {
  std::string copy(text);  // strtod needs a terminated text
  return strtod_l(copy.c_str(), nullptr, classicCLocale());
}

void stringToByteVector(std::vector<uint8_t>& target, const std::string& text) {
  appendLength8(target, text.size());
  appendBytes(target, text.data(), text.size());
}

void cStringToByteVector(std::vector<uint8_t>& target, const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  appendLength8(target, n);
  appendBytes(target, text, n);
}

void bytesToByteVector(std::vector<uint8_t>& target, const std::vector<uint8_t>& bytes) {
  const size_t n = bytes.size();  // before the prefix, in case bytes is the target
  appendLength8(target, n);
  appendBytes(target, bytes.data(), n);
}

void stringToCharVector(std::vector<uint8_t>& target, const std::string& text) {
  appendLength16(target, text.size());
  appendBytes(target, text.data(), text.size());
}

void cStringToCharVector(std::vector<uint8_t>& target, const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  appendLength16(target, n);
  appendBytes(target, text, n);
}

void bytesToCharVector(std::vector<uint8_t>& target, const std::vector<uint8_t>& bytes) {
  const size_t n = bytes.size();  // before the prefix, in case bytes is the target
  appendLength16(target, n);
  appendBytes(target, bytes.data(), n);
}

locale_t classicCLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}
