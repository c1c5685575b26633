#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

// printf-style formatting into a string, for texts whose format comes from a table or a file
// (the status texts, translations). The format never reaches the C library as it is: it is
// parsed here, every conversion is checked against the type of its argument, and only a single
// conversion that we build ourselves goes to snprintf. A format that does not fit its arguments
// gives the empty text (and a WARNING log line) instead of undefined behaviour.
//
// Accepted: "%%"; flags "-+ #0"; a width and a precision in digits (at most kMaxFormatField);
// the length modifiers hh h l ll L q j z t, which are read and ignored (the argument's own
// type decides); conversions d i (integers), u o x X (integers, negative ones as the unsigned
// value of their own width), c (an integer, one byte), s (a text), f F e E g G a A (floating
// point, always with "." as separator). Refused: "*" widths, "%n", "%p", positional arguments,
// any other conversion, a conversion without its argument and arguments left over.
namespace ClientErrorTexts {

constexpr int32_t kMaxFormatField = 4096;

// One argument, as formatText sees it.
struct FormatArgument {
  enum class Kind { Signed, Unsigned, Floating, Text };
  Kind kind = Kind::Signed;
  int64_t signedValue = 0;
  uint64_t unsignedValue = 0;  // for Signed too: the value as unsigned of its own width
  long double floatingValue = 0;
  std::string_view text;
};

template <class T>
FormatArgument toFormatArgument(const T& value) {
  FormatArgument a;
  if constexpr (std::is_same_v<T, bool>) {
    // printf sees a bool as an int.
    a.signedValue = value ? 1 : 0;
    a.unsignedValue = static_cast<uint64_t>(a.signedValue);
  } else if constexpr (std::is_enum_v<T>) {
    return toFormatArgument(static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    a.signedValue = value;
    a.unsignedValue = static_cast<std::make_unsigned_t<T>>(value);
  } else if constexpr (std::is_integral_v<T>) {
    a.kind = FormatArgument::Kind::Unsigned;
    a.unsignedValue = value;
  } else if constexpr (std::is_floating_point_v<T>) {
    a.kind = FormatArgument::Kind::Floating;
    a.floatingValue = value;
  } else if constexpr (std::is_convertible_v<const T&, const char*>) {
    const char* text = value;
    a.kind = FormatArgument::Kind::Text;
    a.text = text != nullptr ? std::string_view(text) : std::string_view("(null)");
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    a.kind = FormatArgument::Kind::Text;
    a.text = std::string_view(value);
  } else {
    static_assert(!sizeof(T), "formatText takes integers, floating point numbers and texts only");
  }
  return a;
}

// The format expanded with the arguments; the empty text when they do not fit (see above).
std::string formatTextArguments(std::string_view format, std::span<const FormatArgument> arguments);

template <class... Args>
std::string formatText(std::string_view format, const Args&... args) {
  // One element more, so that the array is never empty.
  const FormatArgument list[] = {toFormatArgument(args)..., FormatArgument{}};
  return formatTextArguments(format, std::span<const FormatArgument>(list, sizeof...(Args)));
}

// A null format gives the empty text.
template <class... Args>
std::string formatText(const char* format, const Args&... args) {
  return format != nullptr ? formatText(std::string_view(format), args...) : std::string();
}

}  // namespace ClientErrorTexts
