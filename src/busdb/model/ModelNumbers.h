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
// Decimal floating-point number (sign, digits, point, exponent, "inf", "nan"), the rest of the
// text ignored. A text without a leading number raises std::invalid_argument
// "invalid stod argument", one beyond the range of a double std::out_of_range
// "stod argument out of range".
double decimalDouble(std::string_view text);
// True when the text, upper-cased letter by letter, is "TRUE".
bool isUpperCaseTrue(std::string_view text);

}  // namespace ModelNumbers
}  // namespace KRNXClientParser
