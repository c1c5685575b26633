#pragma once

// Pieces of text lines written by hand: decimal and hexadecimal numbers padded as the {fmt}
// specifications named beside each, hex dumps of bytes and seconds with six decimals. The hot
// lines of the text writers are built from these and from compile-time formats (FMT_COMPILE):
// nothing is parsed at run time and, once the line buffer has grown to its longest line, nothing
// is allocated. Each gives byte for byte what its {fmt} specification gives.
//
// The put functions write at a place the caller made room for (extend) and return the end of
// what they wrote; the caller gives back the room it did not use (finish). The append functions
// do both for a single piece.

#include <fmt/compile.h>
#include <fmt/format.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include "conversion/text/TextLine.h"

namespace textappend {

inline constexpr char kUpperDigits[] = "0123456789ABCDEF";
inline constexpr char kLowerDigits[] = "0123456789abcdef";

// "00" to "99".
inline constexpr char kPairs[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
    "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";

// The two hex digits of every byte value, upper or lower case.
inline constexpr std::array<char, 512> hexPairs(const char* digits) {
  std::array<char, 512> pairs{};
  for (size_t i = 0; i < 256; ++i) {
    pairs[2 * i] = digits[i >> 4];
    pairs[2 * i + 1] = digits[i & 0x0F];
  }
  return pairs;
}
inline constexpr std::array<char, 512> kUpperHexPairs = hexPairs(kUpperDigits);
inline constexpr std::array<char, 512> kLowerHexPairs = hexPairs(kLowerDigits);

// Room for up to n more characters at the end of out.
inline char* extend(TextLine& out, size_t n) {
  const size_t at = out.size();
  out.resize(at + n);
  return out.data() + at;
}
// Ends out at end, inside the room last made.
inline void finish(TextLine& out, const char* end) { out.resize(static_cast<size_t>(end - out.data())); }

// ---- numbers

// Room a number with its padding takes at most: 20 digits of a 64-bit number and a sign, or the
// width.
inline constexpr size_t roomFor(size_t width) { return width > 24 ? width : 24; }

// The digits of a number, right-aligned at the end of text.
struct Digits {
  char text[20];
  uint8_t size = 0;
  const char* begin() const { return text + sizeof text - size; }
};

// Decimal digits of the value: 1 to 20.
[[gnu::always_inline]] inline unsigned decimalCount(uint64_t value) {
  // 10^t, with 0 for t = 0 so that 0 counts one digit too.
  static constexpr uint64_t kTens[20] = {0,
                                         10ULL,
                                         100ULL,
                                         1000ULL,
                                         10000ULL,
                                         100000ULL,
                                         1000000ULL,
                                         10000000ULL,
                                         100000000ULL,
                                         1000000000ULL,
                                         10000000000ULL,
                                         100000000000ULL,
                                         1000000000000ULL,
                                         10000000000000ULL,
                                         100000000000000ULL,
                                         1000000000000000ULL,
                                         10000000000000000ULL,
                                         100000000000000000ULL,
                                         1000000000000000000ULL,
                                         10000000000000000000ULL};
  // log10(2) is about 1233 / 4096: t is the digits of the smallest number of the value's bits.
  const auto t = static_cast<unsigned>((std::bit_width(value | 1U) * 1233U) >> 12);
  return t + (value >= kTens[t] ? 1U : 0U);
}

// The value's decimal digits, ending at end, written from the right two at a time.
[[gnu::always_inline]] inline void putDecimalDigitsBefore(char* end, uint64_t value) {
  while (value >= 100) {
    end -= 2;
    std::memcpy(end, kPairs + static_cast<size_t>(value % 100) * 2, 2);
    value /= 100;
  }
  if (value >= 10) {
    std::memcpy(end - 2, kPairs + value * 2, 2);
  } else {
    end[-1] = static_cast<char>('0' + value);
  }
}

inline Digits decimalDigits(uint64_t value) {
  Digits d;
  d.size = static_cast<uint8_t>(decimalCount(value));
  putDecimalDigitsBefore(d.text + sizeof d.text, value);
  return d;
}

inline Digits hexDigits(uint64_t value, bool upper) {
  const char* const digits = upper ? kUpperDigits : kLowerDigits;
  Digits d;
  char* const end = d.text + sizeof d.text;
  char* p = end;
  do {
    *--p = digits[value & 0x0F];
    value >>= 4;
  } while (value != 0);
  d.size = static_cast<uint8_t>(end - p);
  return d;
}

// The digits behind fill characters up to width ("{:>N}", "{:0N}" of a number without sign).
inline char* putRight(char* p, const Digits& d, size_t width = 0, char fill = ' ') {
  const size_t pad = width > d.size ? width - d.size : 0;
  std::memset(p, fill, pad);
  std::memcpy(p + pad, d.begin(), d.size);
  return p + pad + d.size;
}

// The digits before blanks up to width ("{:<N}").
inline char* putLeft(char* p, const Digits& d, size_t width) {
  const size_t pad = width > d.size ? width - d.size : 0;
  std::memcpy(p, d.begin(), d.size);
  std::memset(p + d.size, ' ', pad);
  return p + d.size + pad;
}

// The numbers below are written in place: their digits are counted first and written from the
// right, and the fill before them is written as one block of the width, so that a number costs
// no call of the C library (a copy of a length known only at run time is one). Always inline:
// the width is known where they are called, and a call costs more than a short number.

// The fill before a number of `size` characters up to width; where the number begins.
[[gnu::always_inline]] inline char* putFill(char* p, size_t size, size_t width, char fill) {
  if (width <= size) return p;
  std::memset(p, fill, width);
  return p + (width - size);
}

// "{}" and "{:Nd}" of an unsigned number, "{:0Nd}" with fill '0'.
[[gnu::always_inline]] inline char* putDecimal(char* p, uint64_t value, size_t width = 0, char fill = ' ') {
  const unsigned size = decimalCount(value);
  p = putFill(p, size, width, fill) + size;
  putDecimalDigitsBefore(p, value);
  return p;
}

// "{}" of a number below 100, without a branch on its digits: the pair from the table, begun
// one later for a single digit. Writes two characters whatever the number (p needs room for
// two); the end of its one or two.
[[gnu::always_inline]] inline char* putSmallDecimal(char* p, unsigned value) {
  const unsigned single = value < 10 ? 1U : 0U;
  std::memcpy(p, kPairs + 2 * value + single, 2);
  return p + 2 - single;
}

// "{:<N}" of an unsigned number: blanks after the digits up to width.
[[gnu::always_inline]] inline char* putDecimalLeft(char* p, uint64_t value, size_t width) {
  const unsigned size = decimalCount(value);
  if (width > size) std::memset(p, ' ', width);
  putDecimalDigitsBefore(p + size, value);
  return p + (width > size ? width : size);
}

// "{:Nd}" of a signed number: the sign next to the digits, blanks before both.
[[gnu::always_inline]] inline char* putSigned(char* p, int64_t value, size_t width = 0) {
  if (value >= 0) return putDecimal(p, static_cast<uint64_t>(value), width);
  const uint64_t magnitude = 0 - static_cast<uint64_t>(value);
  const unsigned size = decimalCount(magnitude) + 1U;
  p = putFill(p, size, width, ' ');
  *p = '-';
  p += size;
  putDecimalDigitsBefore(p, magnitude);
  return p;
}

// "{:X}" / "{:x}", with width "{:>NX}"; "{:0NX}" with fill '0'.
[[gnu::always_inline]] inline char* putHex(char* p, uint64_t value, bool upper, size_t width = 0, char fill = ' ') {
  const char* const digits = upper ? kUpperDigits : kLowerDigits;
  const auto size = static_cast<unsigned>((std::bit_width(value | 1U) + 3U) / 4U);
  p = putFill(p, size, width, fill) + size;
  for (char* q = p; q != p - size; value >>= 4) *--q = digits[value & 0x0F];
  return p;
}

// Text as it is (an empty text may have no bytes at all).
inline char* put(char* p, std::string_view text) {
  if (!text.empty()) std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

inline void append(TextLine& out, std::string_view text) {
  if (!text.empty()) std::memcpy(extend(out, text.size()), text.data(), text.size());
}
inline void appendDecimal(TextLine& out, uint64_t value, size_t width = 0) {
  finish(out, putDecimal(extend(out, roomFor(width)), value, width));
}
inline void appendSigned(TextLine& out, int64_t value, size_t width = 0) {
  finish(out, putSigned(extend(out, roomFor(width)), value, width));
}
inline void appendHex(TextLine& out, uint64_t value, bool upper, size_t width = 0, char fill = ' ') {
  finish(out, putHex(extend(out, roomFor(width)), value, upper, width, fill));
}
inline void appendLeft(TextLine& out, const Digits& d, size_t width) { finish(out, putLeft(extend(out, roomFor(width)), d, width)); }

// ---- bytes

#if defined(__x86_64__)
// The two hex digits of each of sixteen bytes, by byte shuffles from a table of sixteen digits:
// a holds those of bytes 0 to 7, b those of bytes 8 to 15, the high digit first.
struct DigitPairs16 {
  __m128i a;
  __m128i b;
};
[[gnu::target("ssse3")]] inline DigitPairs16 digitPairs16(const void* data, bool upper) {
  const __m128i digits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper ? kUpperDigits : kLowerDigits));
  const __m128i low = _mm_set1_epi8(0x0F);
  const __m128i bytes = _mm_loadu_si128(static_cast<const __m128i*>(data));
  const __m128i high = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(bytes, 4), low));
  const __m128i lowDigits = _mm_shuffle_epi8(digits, _mm_and_si128(bytes, low));
  return {_mm_unpacklo_epi8(high, lowDigits), _mm_unpackhi_epi8(high, lowDigits)};
}
inline __m128i loadBytes16(const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); }
// Sixteen characters at p: base, with the digit pairs placed where the shuffle tables fromA (of
// pairs.a) and fromB (of pairs.b) say, -1 in both where base stands.
[[gnu::target("ssse3")]] inline void storeWithPairs(char* p, __m128i base, const DigitPairs16& pairs,
                                                    const int8_t* fromA, const int8_t* fromB) {
  __m128i text = _mm_or_si128(base, _mm_shuffle_epi8(pairs.a, loadBytes16(fromA)));
  text = _mm_or_si128(text, _mm_shuffle_epi8(pairs.b, loadBytes16(fromB)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), text);
}

// Sixteen bytes as the separator and two digits each, 48 characters, by byte shuffles: the
// digits of the nibbles from a table of sixteen, then each character taken from the digit pairs
// or the separator. For processors with SSSE3 (hasByteShuffles), nearly all of them.
[[gnu::target("ssse3")]] inline void putSeparatedPairs16(char* p, const uint8_t* data, bool upper, char separator) {
  // Per 16-character part of the result, where each character comes from: the digit pairs of
  // bytes 0 to 7 (A), of bytes 8 to 15 (B), or the separator (-1 in both).
  struct Part {
    int8_t fromA[16];
    int8_t fromB[16];
    int8_t separator[16];
  };
  static constexpr auto kParts = [] {
    std::array<Part, 3> parts{};
    for (int j = 0; j < 48; ++j) {
      Part& part = parts[static_cast<size_t>(j / 16)];
      const int at = j % 16;
      const int byte = j / 3;
      const int digit = j % 3 - 1;
      part.fromA[at] = digit >= 0 && byte < 8 ? static_cast<int8_t>(2 * byte + digit) : int8_t{-1};
      part.fromB[at] = digit >= 0 && byte >= 8 ? static_cast<int8_t>(2 * (byte - 8) + digit) : int8_t{-1};
      part.separator[at] = digit < 0 ? int8_t{-1} : int8_t{0};
    }
    return parts;
  }();
  const DigitPairs16 pairs = digitPairs16(data, upper);
  const __m128i separators = _mm_set1_epi8(separator);
  for (size_t k = 0; k < kParts.size(); ++k) {
    const Part& part = kParts[k];
    storeWithPairs(p + 16 * k, _mm_and_si128(separators, loadBytes16(part.separator)), pairs, part.fromA, part.fromB);
  }
}

// Eight bytes the same way, 24 characters.
[[gnu::target("ssse3")]] inline void putSeparatedPairs8(char* p, const uint8_t* data, bool upper, char separator) {
  // Where each of the 32 characters of two 16-character parts comes from: the digit pairs (-1
  // for none) or the separator (-1); the last eight are not stored.
  struct Parts {
    int8_t fromPairs[32];
    int8_t separator[32];
  };
  static constexpr auto kParts = [] {
    Parts parts{};
    for (int j = 0; j < 32; ++j) {
      const int digit = j % 3 - 1;
      parts.fromPairs[j] = digit >= 0 && j < 24 ? static_cast<int8_t>(2 * (j / 3) + digit) : int8_t{-1};
      parts.separator[j] = digit < 0 ? int8_t{-1} : int8_t{0};
    }
    return parts;
  }();
  const __m128i digits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper ? kUpperDigits : kLowerDigits));
  const __m128i low = _mm_set1_epi8(0x0F);
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data));
  const __m128i high = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(bytes, 4), low));
  const __m128i pairs = _mm_unpacklo_epi8(high, _mm_shuffle_epi8(digits, _mm_and_si128(bytes, low)));
  const __m128i separators = _mm_set1_epi8(separator);
  const __m128i first = _mm_or_si128(_mm_and_si128(separators, loadBytes16(kParts.separator)),
                                     _mm_shuffle_epi8(pairs, loadBytes16(kParts.fromPairs)));
  const __m128i second = _mm_or_si128(_mm_and_si128(separators, loadBytes16(kParts.separator + 16)),
                                      _mm_shuffle_epi8(pairs, loadBytes16(kParts.fromPairs + 16)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), first);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), second);
}

// Eight 16-bit words (host order, little-endian) as "{:04x}, " each, 48 characters, the ", "
// after the last included: the digit pairs of the sixteen bytes as above, each word's high byte
// before its low one.
[[gnu::target("ssse3")]] inline void putHexWords8(char* p, const uint16_t* words, bool upper) {
  struct Part {
    int8_t fromA[16];
    int8_t fromB[16];
    char literal[16];
  };
  static constexpr auto kParts = [] {
    std::array<Part, 3> parts{};
    for (int j = 0; j < 48; ++j) {
      Part& part = parts[static_cast<size_t>(j / 16)];
      const int at = j % 16;
      const int word = j / 6;
      const int place = j % 6;
      // Places 0 and 1: the high byte's digits; 2 and 3: the low byte's; then ", ".
      const int byte = place < 2 ? 2 * word + 1 : 2 * word;
      const int digit = place % 2;
      const bool isDigit = place < 4;
      part.fromA[at] = isDigit && byte < 8 ? static_cast<int8_t>(2 * byte + digit) : int8_t{-1};
      part.fromB[at] = isDigit && byte >= 8 ? static_cast<int8_t>(2 * (byte - 8) + digit) : int8_t{-1};
      part.literal[at] = isDigit ? '\0' : place == 4 ? ',' : ' ';
    }
    return parts;
  }();
  const DigitPairs16 pairs = digitPairs16(words, upper);
  for (size_t k = 0; k < kParts.size(); ++k) {
    const Part& part = kParts[k];
    storeWithPairs(p + 16 * k, loadBytes16(part.literal), pairs, part.fromA, part.fromB);
  }
}

inline bool hasByteShuffles() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

// Each byte as the separator and its two digits of pairs: 3 per byte. Hex dumps are most of a
// bus line's bytes: sixteen bytes at a time by byte shuffles where the processor has them, then
// eight, then two bytes as one eight-byte store of six characters, whose last two the next store overwrites
// (so while a byte follows them); the last byte or two one by one.
inline char* putSeparatedPairs(char* p, const uint8_t* data, size_t count, bool upper, char separator) {
  size_t i = 0;
#if defined(__x86_64__)
  if (count >= 8 && hasByteShuffles()) {
    for (; i + 16 <= count; i += 16, p += 48) putSeparatedPairs16(p, data + i, upper, separator);
    if (i + 8 <= count) {
      putSeparatedPairs8(p, data + i, upper, separator);
      i += 8;
      p += 24;
    }
  }
#endif
  const char* const pairs = (upper ? kUpperHexPairs : kLowerHexPairs).data();
  if constexpr (std::endian::native == std::endian::little) {
    const uint64_t blank = static_cast<uint8_t>(separator);
    for (; i + 2 < count; i += 2, p += 6) {
      uint16_t first;
      uint16_t second;
      std::memcpy(&first, pairs + 2 * data[i], 2);
      std::memcpy(&second, pairs + 2 * data[i + 1], 2);
      const uint64_t word = blank | uint64_t{first} << 8 | blank << 24 | uint64_t{second} << 32;
      std::memcpy(p, &word, sizeof word);
    }
  }
  for (; i < count; ++i, p += 3) {
    p[0] = separator;
    std::memcpy(p + 1, pairs + 2 * data[i], 2);
  }
  return p;
}

// Two hex digits per byte, each byte after a blank: " 01 FF" ("{:02X}" per byte). 3 per byte.
inline char* putBlankHexBytes(char* p, const uint8_t* data, size_t count, bool upper) {
  return putSeparatedPairs(p, data, count, upper, ' ');
}

// Two hex digits per byte, separated by one character: "01 ff" (none for no bytes). 3 per byte.
inline char* putHexBytes(char* p, const uint8_t* data, size_t count, bool upper, char separator) {
  if (count == 0) return p;
  std::memcpy(p, (upper ? kUpperHexPairs : kLowerHexPairs).data() + 2 * data[0], 2);
  return putSeparatedPairs(p + 2, data + 1, count - 1, upper, separator);
}

// "{:04x}" / "{:04X}" of a 16-bit word: 4 characters.
inline char* putHexWord(char* p, uint16_t word, bool upper) {
  const char* const pairs = (upper ? kUpperHexPairs : kLowerHexPairs).data();
  std::memcpy(p, pairs + 2 * (word >> 8), 2);
  std::memcpy(p + 2, pairs + 2 * (word & 0xFFU), 2);
  return p + 4;
}

// "{:04x}" / "{:04X}" of each word, ", " between: 6 characters per word, 4 for the last. Eight
// words at a time by byte shuffles where the processor has them; then a word and the ", " after
// it as one eight-byte store, whose last two characters the next one overwrites.
inline char* putHexWordList(char* p, const uint16_t* words, size_t count, bool upper) {
  if (count == 0) return p;
  size_t i = 0;
#if defined(__x86_64__)
  if constexpr (std::endian::native == std::endian::little) {
    if (count >= 8 && hasByteShuffles()) {
      for (; i + 8 <= count; i += 8, p += 48) putHexWords8(p, words + i, upper);
      if (i == count) return p - 2;
    }
  }
#endif
  const char* const pairs = (upper ? kUpperHexPairs : kLowerHexPairs).data();
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kSeparator = uint64_t{','} << 32 | uint64_t{' '} << 40;
    for (; i + 1 < count; ++i, p += 6) {
      uint16_t high;
      uint16_t low;
      std::memcpy(&high, pairs + 2 * (words[i] >> 8), 2);
      std::memcpy(&low, pairs + 2 * (words[i] & 0xFFU), 2);
      const uint64_t block = uint64_t{high} | uint64_t{low} << 16 | kSeparator;
      std::memcpy(p, &block, sizeof block);
    }
  }
  for (; i + 1 < count; ++i) {
    p = putHexWord(p, words[i], upper);
    *p++ = ',';
    *p++ = ' ';
  }
  return putHexWord(p, words[count - 1], upper);
}

// Two hex digits per byte and nothing between: "01FF". 2 per byte.
inline char* putPackedHexBytes(char* p, const uint8_t* data, size_t count, bool upper) {
  const char* const pairs = (upper ? kUpperHexPairs : kLowerHexPairs).data();
  for (size_t i = 0; i < count; ++i, p += 2) std::memcpy(p, pairs + 2 * data[i], 2);
  return p;
}

inline void appendBlankHexBytes(TextLine& out, const uint8_t* data, size_t count, bool upper) {
  putBlankHexBytes(extend(out, 3 * count), data, count, upper);
}
inline void appendHexBytes(TextLine& out, const uint8_t* data, size_t count, bool upper, char separator) {
  if (count != 0) putHexBytes(extend(out, 3 * count - 1), data, count, upper, separator);
}
inline void appendPackedHexBytes(TextLine& out, const uint8_t* data, size_t count, bool upper) {
  putPackedHexBytes(extend(out, 2 * count), data, count, upper);
}

// ---- seconds

// Beyond this many seconds a double no longer holds every microsecond closely enough for the
// digits of the whole microseconds to be those {fmt} prints for it.
inline constexpr int64_t kExactSecondsLimit = int64_t{1} << 31;

// Room the seconds take at most: a sign, the whole seconds of 64-bit microseconds and seven.
inline constexpr size_t secondsRoomFor(size_t width) { return width > 28 ? width : 28; }

// micros / 1e6 as {fmt} prints the double with "{:W.6f}": the sign, the whole seconds, "." and
// six decimals, blanks before them up to width (0: none).
inline char* putSeconds6(char* p, int64_t micros, size_t width = 0) {
  if (micros <= -kExactSecondsLimit * 1000000 || micros >= kExactSecondsLimit * 1000000) {
    // Far from the zero a double rounds to other digits; they are printed as it does.
    char text[32];
    const auto end = fmt::format_to_n(text, sizeof text, FMT_COMPILE("{:.6f}"), static_cast<double>(micros) / 1e6);
    const size_t size = end.size < sizeof text ? end.size : sizeof text;
    const size_t pad = width > size ? width - size : 0;
    std::memset(p, ' ', pad);
    std::memcpy(p + pad, text, size);
    return p + pad + size;
  }
  const bool negative = micros < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(micros) : static_cast<uint64_t>(micros);
  const Digits whole = decimalDigits(magnitude / 1000000);
  auto fraction = static_cast<uint32_t>(magnitude % 1000000);
  const size_t size = (negative ? 1U : 0U) + whole.size + 7U;
  const size_t pad = width > size ? width - size : 0;
  std::memset(p, ' ', pad);
  p += pad;
  if (negative) *p++ = '-';
  std::memcpy(p, whole.begin(), whole.size);
  p += whole.size;
  *p = '.';
  // Six digits, two at a time from the right.
  for (char* q = p + 6; q > p; q -= 2) {
    std::memcpy(q - 1, kPairs + (fraction % 100) * 2, 2);
    fraction /= 100;
  }
  return p + 7;
}

inline void appendSeconds6(TextLine& out, int64_t micros, size_t width = 0) {
  finish(out, putSeconds6(extend(out, secondsRoomFor(width)), micros, width));
}

// Fraction digits of a time column: 0 to 6.
inline constexpr uint8_t kMaxFractionDecimals = 6;
// Room putFraction takes at most.
inline constexpr size_t kFractionRoom = 1 + kMaxFractionDecimals;

// "." and the fraction of the second of the time stamp (microseconds) cut to the decimals (at
// most 6; "{:0N}", at least one digit); the end. The counts of most lines, 4 and 6, by pairs of
// digits.
[[gnu::always_inline]] inline char* putFraction(char* p, uint64_t timeStamp, uint8_t decimals) {
  static constexpr uint32_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  const auto micros = static_cast<uint32_t>(timeStamp % 1000000U);
  const auto pair = [](char* at, uint32_t value) { std::memcpy(at, kPairs + 2 * value, 2); };
  *p = '.';
  if (decimals == 4) {
    const uint32_t fraction = micros / 100U;
    pair(p + 1, fraction / 100U);
    pair(p + 3, fraction % 100U);
    return p + 5;
  }
  if (decimals == 6) {
    pair(p + 1, micros / 10000U);
    pair(p + 3, micros / 100U % 100U);
    pair(p + 5, micros % 100U);
    return p + 7;
  }
  auto fraction = micros / kPowersOfTen[kMaxFractionDecimals - decimals];
  const size_t digits = decimals > 1 ? decimals : 1;
  for (char* q = p + digits; q > p; --q) {
    *q = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  return p + 1 + digits;
}

}  // namespace textappend
