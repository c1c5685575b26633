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

#include "conversion/text/MessageTextFormatter.h"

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

inline Digits decimalDigits(uint64_t value) {
  Digits d;
  char* const end = d.text + sizeof d.text;
  char* p = end;
  while (value >= 100) {
    const auto pair = static_cast<size_t>(value % 100) * 2;
    value /= 100;
    p -= 2;
    std::memcpy(p, kPairs + pair, 2);
  }
  if (value >= 10) {
    p -= 2;
    std::memcpy(p, kPairs + value * 2, 2);
  } else {
    *--p = static_cast<char>('0' + value);
  }
  d.size = static_cast<uint8_t>(end - p);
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

// "{}" and "{:Nd}" of an unsigned number.
inline char* putDecimal(char* p, uint64_t value, size_t width = 0) { return putRight(p, decimalDigits(value), width); }

// "{:Nd}" of a signed number: the sign next to the digits, blanks before both.
inline char* putSigned(char* p, int64_t value, size_t width = 0) {
  if (value >= 0) return putDecimal(p, static_cast<uint64_t>(value), width);
  const Digits d = decimalDigits(0 - static_cast<uint64_t>(value));
  const size_t size = d.size + 1U;
  const size_t pad = width > size ? width - size : 0;
  std::memset(p, ' ', pad);
  p[pad] = '-';
  std::memcpy(p + pad + 1, d.begin(), d.size);
  return p + pad + size;
}

// "{:X}" / "{:x}", with width "{:>NX}"; "{:0NX}" with fill '0'.
inline char* putHex(char* p, uint64_t value, bool upper, size_t width = 0, char fill = ' ') {
  return putRight(p, hexDigits(value, upper), width, fill);
}

// Text as it is.
inline char* put(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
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

// Each byte as the separator and its two digits of pairs: 3 per byte. Hex dumps are most of a
// bus line's bytes: two bytes go as one eight-byte store of six characters, whose last two the
// next store overwrites (so while a byte follows them); the last byte or two one by one.
inline char* putSeparatedPairs(char* p, const uint8_t* data, size_t count, const char* pairs, char separator) {
  size_t i = 0;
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
  return putSeparatedPairs(p, data, count, (upper ? kUpperHexPairs : kLowerHexPairs).data(), ' ');
}

// Two hex digits per byte, separated by one character: "01 ff" (none for no bytes). 3 per byte.
inline char* putHexBytes(char* p, const uint8_t* data, size_t count, bool upper, char separator) {
  if (count == 0) return p;
  const char* const pairs = (upper ? kUpperHexPairs : kLowerHexPairs).data();
  std::memcpy(p, pairs + 2 * data[0], 2);
  return putSeparatedPairs(p + 2, data + 1, count - 1, pairs, separator);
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

}  // namespace textappend
