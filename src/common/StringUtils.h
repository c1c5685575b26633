#pragma once

#include <locale.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Everyday text and byte helpers shared by the whole system. Texts are byte strings: no
// code-page handling, and nothing here depends on the host's locale.

// ---- characters, independent of the host's locale

// White space of the C locale: blank, tab, LF, VT, FF, CR.
inline bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
// The "C" locale for the *_l functions; made once, never freed.
locale_t classicCLocale();

// ---- texts

// Copy of the text without the trailing characters that belong to the set.
std::string trimRight(const std::string& text, const std::string& set);
// The same on the caller's text; returns it.
std::string& trimRightInPlace(std::string& text, const std::string& set);

// Pieces between separators, in order; empty pieces are kept and the piece after the last
// separator is always there ("" gives one empty piece, "a." gives "a" and "").
std::vector<std::string> splitByChar(const std::string& text, char separator);
// Appends the pieces to the caller's vector.
void splitByChar(const std::string& text, char separator, std::vector<std::string>& pieces);

// Words separated by runs of blank, tab, LF, VT, FF or CR; never an empty word.
std::vector<std::string> splitWhitespace(const std::string& text);

// Replaces every occurrence of search, left to right, never rescanning an inserted
// replacement. An empty search text leaves the text unchanged. Returns the caller's text.
std::string& replaceAll(std::string& text, const std::string& search, const std::string& replacement);

// Compares dotted version texts piece by piece as decimal numbers ("3rc1" counts as 3, "x"
// as 0): 1 when first is higher, -1 when lower, 0 when equal. With a part limit other than
// -1, equality of the first limit pieces (taken as an unsigned 8-bit count; 0 acts as 1)
// decides 0. Equal common pieces: more pieces is higher ("1.2.0" > "1.2").
int compareVersionTexts(const std::string& first, const std::string& second, int8_t partLimit = -1);

// ---- numbers

// Square root rounded to the nearest whole number. startGuess (0 for none) seeds the
// iteration; a guess that cannot be near the root of a 32-bit value is ignored.
uint32_t integerSqrt(uint32_t value, uint64_t startGuess = 0);

// Numbers of the set bits, lowest first, joined by the separator: 0x29, ", " -> "0, 3, 5".
std::string bitIndexList(uint64_t value, const char* separator);

// Reads an integer at the start of a text the way the C library's strtoll does, but
// independent of the locale: leading white space, an optional sign, then digits of the base
// (base 0: "0x"/"0X" selects 16, a leading "0" selects 8, else 10). Reading stops at the
// first character that is not a digit; no digits give 0; values out of range give the
// nearest limit.
int64_t parseIntegerPrefix(std::string_view text, int base);
// The same as strtoull: out of range gives the largest value; a minus sign negates the
// number modulo 2^64.
uint64_t parseUnsignedPrefix(std::string_view text, int base);
// A decimal floating-point number at the start of a text, read as strtod does in the "C"
// locale (leading white space skipped, stops where the number ends, no number gives 0).
double parseDoublePrefix(std::string_view text);

// ---- length-prefixed appends to byte vectors
// Each appends the length and then every byte of the source; no NUL is appended. The
// length byte or word holds the length modulo 256 or 65536: nothing is refused here.

// One length byte.
void stringToByteVector(std::vector<uint8_t>& target, const std::string& text);
void cStringToByteVector(std::vector<uint8_t>& target, const char* text);
void bytesToByteVector(std::vector<uint8_t>& target, const std::vector<uint8_t>& bytes);
// Two length bytes, big-endian.
void stringToCharVector(std::vector<uint8_t>& target, const std::string& text);
void cStringToCharVector(std::vector<uint8_t>& target, const char* text);
void bytesToCharVector(std::vector<uint8_t>& target, const std::vector<uint8_t>& bytes);
