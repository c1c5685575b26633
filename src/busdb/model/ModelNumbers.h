#pragma once

#include <cstdint>
#include <string_view>

namespace KRNXClientParser {

// Numbers and flags from the texts of bus description documents. The readings never depend on
// the process locale: a host that switched to a locale with a decimal comma still reads "0.5".
namespace ModelNumbers {

// Decimal integer as the standard string-to-int conversion reads it: leading white space, an
// optional sign, digits up to the first other character. A text without a leading number raises
// std::invalid_argument "invalid stoi argument", a value beyond 32 bits std::out_of_range
// "stoi argument out of range".
int32_t decimalInt32(std::string_view text);
// The same reading, but a text without digits gives 0 and a value beyond 32 bits the nearest
// limit; it never raises.
int32_t lenientInt32(std::string_view text);
int64_t lenientInt64(std::string_view text);
// The same readings telling whether the value had to be clamped to the limit.
int32_t lenientInt32(std::string_view text, bool& clamped);
int64_t lenientInt64(std::string_view text, bool& clamped);
// An integer with its base told by its prefix, as the C library reads it: leading white space,
// an optional sign, then "0x" or "0X" for hexadecimal digits, "0" for octal ones, decimal
// otherwise, up to the first character that does not fit; 0 without digits, the nearest limit
// (clamped set) beyond 64 bits.
int64_t autoBaseInt64(std::string_view text, bool& clamped);
// What a whole text read as an integer gave.
enum class WholeInteger { kRead, kNotANumber, kOutOfRange };
// The text as an integer, all of it: blanks around it, an optional sign, then decimal digits or,
// where hexadecimal is set, "0x" or "0X" and hexadecimal digits. Anything else in the text, or no
// digit, is kNotANumber; a value beyond 64 bits kOutOfRange. value is set only for kRead.
WholeInteger wholeInt64(std::string_view text, bool hexadecimal, int64_t& value);
// Decimal floating-point number (sign, digits, point, exponent, "inf", "nan"), the rest of the
// text ignored. A text without a leading number raises std::invalid_argument
// "invalid stod argument", one beyond the range of a double std::out_of_range
// "stod argument out of range".
double decimalDouble(std::string_view text);
// A floating-point number as the C library reads one: besides the decimal forms, hexadecimal
// ones ("0x1.8p3", "0x10") and "inf", "infinity" and "nan" in any letter case. Failures as for
// decimalDouble.
double anyDouble(std::string_view text);
// What clampedDouble gave.
enum class ClampedNumber { kRead, kClamped, kNotANumber };
// decimalDouble (anyForm false) or anyDouble (anyForm true) without the range failure: a number
// beyond the range of a double reads as the infinity of its sign, one below its smallest as a zero
// of its sign, as the C library reads them (kClamped). kNotANumber, value unchanged, where those
// raise "invalid stod argument".
ClampedNumber clampedDouble(std::string_view text, bool anyForm, double& value);
// True when the text, upper-cased letter by letter, is "TRUE".
bool isUpperCaseTrue(std::string_view text);

}  // namespace ModelNumbers
}  // namespace KRNXClientParser
