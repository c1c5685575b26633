#pragma once

#include <string>

// Conversion between Windows-1252 ("ANSI") and UTF-8 texts, by our own table of the code
// page, independent of the host's locale. Only for bytes that really are Windows-1252
// (texts in records and files that hold that code page); paths stay UTF-8 as they are.

// Windows-1252 to UTF-8. Every byte maps to one code point: the 27 printable characters
// of 0x80..0x9F to their Unicode characters (0x80 the euro sign, 0x8A "Š" ...), the five
// bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) to U+0081 etc.,
// and every other byte to the code point of the same value. Conversion stops at the first
// NUL byte (also in the string form). Null or empty input gives an empty text.
std::string ansiToUtf8(const char* text);
std::string ansiToUtf8(const std::string& text);

// UTF-8 to Windows-1252, one byte per character. A character without a Windows-1252 form
// becomes "?", except the C1 control points U+0080..U+009F, which become the byte of the
// same value (so texts written as C1 points by earlier releases read back to their bytes).
// Text that is not well-formed UTF-8 (stray or missing continuation bytes, overlong forms,
// surrogates, values above U+10FFFF) is returned unchanged. Conversion stops at the first
// NUL byte, as for ansiToUtf8. Null or empty input gives an empty text.
std::string utf8ToAnsi(const char* text);
std::string utf8ToAnsi(const std::string& text);

// A text of unknown encoding as UTF-8: its well-formed UTF-8 sequences as they are, every other
// byte read as Windows-1252 (as ansiToUtf8 reads it). Stops at the first NUL byte. repaired
// tells whether a byte had to be read so.
std::string wellFormedUtf8(const std::string& text, bool& repaired);
