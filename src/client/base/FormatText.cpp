/*
 * Expands a printf-style format against a list of typed arguments. The main loop copies literal
 * text, has FormatParser read each conversion and passes it with the next argument to
 * appendConversion. Numbers go through snprintf with a specification rebuilt from the parsed
 * parts, while text and characters are padded by hand, so the caller's format string itself never
 * reaches the C library. A conversion outside the grammar, an argument of the wrong kind or a
 * wrong argument count logs a warning and gives an empty string, never a partial text.
 */
#include "client/base/FormatText.h"

#include <clocale>
#include <cstdio>
#include <locale.h>
#include <string>

#include "common/ClientLogHandler.h"

namespace ClientErrorTexts {

namespace {

using Kind = FormatArgument::Kind;

// The C locale for the floating-point conversions: the separator is "." whatever locale the
// host runs in. Only the calling thread switches to it, and only for the one call.
locale_t classicLocale() {
  // Made once and kept for the life of the process; null if the system cannot create it, in which
  // case numbers are formatted in the thread's current locale.
  static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// One conversion as parsed from the format.
struct Conversion {
  std::string flags;  // each of "-+ #0" at most once
  // -1 means not given, which differs from an explicit 0: "%.0f" and "%f" print different digits.
  int32_t width = -1;
  int32_t precision = -1;
  char type = 0;
};

class FormatParser {
 public:
  FormatParser(std::string_view format, size_t pos) : format_(format), pos_(pos) {}

  // Reads the conversion after a "%"; false for anything outside the accepted grammar.
  bool parse(Conversion& c) {
    while (pos_ < format_.size() && std::string_view("-+ #0").find(format_[pos_]) != std::string_view::npos) {
      if (c.flags.find(format_[pos_]) == std::string::npos) c.flags += format_[pos_];
      ++pos_;
    }
    if (!readNumber(c.width)) return false;
    if (pos_ < format_.size() && format_[pos_] == '.') {
      ++pos_;
      // A "." without digits means precision 0, as in printf; readNumber then leaves this 0 in
      // place.
      c.precision = 0;
      if (!readNumber(c.precision)) return false;
    }
    skipLengthModifier();
    if (pos_ >= format_.size()) return false;
    c.type = format_[pos_++];
    return std::string_view("diuoxXcsfFeEgGaA").find(c.type) != std::string_view::npos;
  }

  size_t position() const { return pos_; }

 private:
  // Digits up to kMaxFormatField; none leaves the value as it is. "*" is refused.
  bool readNumber(int32_t& value) {
    if (pos_ < format_.size() && format_[pos_] == '*') return false;
    if (pos_ >= format_.size() || format_[pos_] < '0' || format_[pos_] > '9') return true;
    int64_t n = 0;
    while (pos_ < format_.size() && format_[pos_] >= '0' && format_[pos_] <= '9') {
      n = n * 10 + (format_[pos_++] - '0');
      // Checked after each digit, so a long run of digits is refused before n can overflow.
      if (n > kMaxFormatField) return false;
    }
    value = static_cast<int32_t>(n);
    return true;
  }

  // The modifier is read and forgotten, because the argument's own kind decides the width: "%hhd",
  // "%d" and "%lld" give the same output. Only one is skipped, so in "%hld" the "l" is taken as
  // the type and refused.
  void skipLengthModifier() {
    if (pos_ >= format_.size()) return;
    const char c = format_[pos_];
    if ((c == 'h' || c == 'l') && pos_ + 1 < format_.size() && format_[pos_ + 1] == c) {
      pos_ += 2;
    } else if (std::string_view("hlLqjzt").find(c) != std::string_view::npos) {
      ++pos_;
    }
  }

  std::string_view format_;
  size_t pos_;
};

// The flags that have a defined meaning for the conversion; the others are dropped.
std::string usableFlags(const std::string& flags, std::string_view allowed) {
  std::string kept;
  for (char f : flags)
    if (allowed.find(f) != std::string_view::npos) kept += f;
  return kept;
}

// "%" flags width .precision length type, built from checked parts only.
std::string buildSpec(const std::string& flags, const Conversion& c, const char* length, char type) {
  // For example, "%-8.3lx" arrives as flags "-", width 8, precision 3 and type x, and leaves as
  // "%-8.3llx".
  std::string spec = "%" + flags;
  if (c.width >= 0) spec += std::to_string(c.width);
  if (c.precision >= 0) spec += "." + std::to_string(c.precision);
  return spec + length + type;
}

// T must be exactly the type that the length and conversion letter in spec announce, since
// snprintf cannot check it.
template <class T>
void appendFormatted(std::string& out, const std::string& spec, T value) {
  char small[128];
  const int n = std::snprintf(small, sizeof small, spec.c_str(), value);
  if (n < 0) return;
  // The result n leaves out the terminating zero, so 127 characters still fit the buffer and 128
  // need the second pass.
  if (static_cast<size_t>(n) < sizeof small) {
    out.append(small, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), spec.c_str(), value);
  out.append(big.data(), static_cast<size_t>(n));
}

// Width counts bytes, not characters, so UTF-8 text with multi-byte characters gets fewer spaces.
// The "0" flag has no effect here.
void appendPadded(std::string& out, std::string_view text, const Conversion& c) {
  const size_t width = c.width > 0 ? static_cast<size_t>(c.width) : 0;
  const size_t pad = width > text.size() ? width - text.size() : 0;
  const bool left = c.flags.find('-') != std::string::npos;
  if (!left) out.append(pad, ' ');
  out.append(text);
  if (left) out.append(pad, ' ');
}

// Appends one conversion of the argument; false when the argument does not fit it.
bool appendConversion(std::string& out, const Conversion& c, const FormatArgument& a) {
  switch (c.type) {
    case 'd':
    case 'i':
      if (a.kind == Kind::Signed) {
        appendFormatted(out, buildSpec(usableFlags(c.flags, "-+ 0"), c, "ll", 'd'),
                        static_cast<long long>(a.signedValue));
        return true;
      }
      if (a.kind == Kind::Unsigned) {
        // The value itself, never a negative reading of a large unsigned one.
        appendFormatted(out, buildSpec(usableFlags(c.flags, "-0"), c, "ll", 'u'),
                        static_cast<unsigned long long>(a.unsignedValue));
        return true;
      }
      return false;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      if (a.kind != Kind::Signed && a.kind != Kind::Unsigned) return false;
      appendFormatted(out, buildSpec(usableFlags(c.flags, c.type == 'u' ? "-0" : "-0#"), c, "ll", c.type),
                      static_cast<unsigned long long>(a.unsignedValue));
      return true;
    case 'c':
      if (a.kind != Kind::Signed && a.kind != Kind::Unsigned) return false;
      {
        // Only the low byte counts: 321 is 256 + 65 and gives "A". A zero byte is appended like
        // any other instead of ending the text.
        const char byte = static_cast<char>(a.unsignedValue & 0xFF);
        appendPadded(out, std::string_view(&byte, 1), c);
      }
      return true;
    case 's':
      if (a.kind != Kind::Text) return false;
      // The precision is a maximum in bytes: "%.3s" with "abcdef" gives "abc".
      appendPadded(out, c.precision >= 0 ? a.text.substr(0, static_cast<size_t>(c.precision)) : a.text, c);
      return true;
    // The parser lets through only known types, so what remains here are the floating-point ones.
    default: {
      if (a.kind != Kind::Floating) return false;
      const locale_t classic = classicLocale();
      // uselocale returns the thread's former locale, which must be put back after the conversion
      // or the host's thread would stay in the C locale.
      const locale_t previous = classic != static_cast<locale_t>(nullptr) ? ::uselocale(classic) : nullptr;
      appendFormatted(out, buildSpec(c.flags, c, "L", c.type), a.floatingValue);
      if (previous != static_cast<locale_t>(nullptr)) ::uselocale(previous);
      return true;
    }
  }
}

// The empty result looks the same to the caller as an empty format; only the log tells them apart.
std::string refuse(const std::string& reason, size_t position) {
  ClientLogHandler::log(LogLevel::Warning, "formatText",
                        "format refused at offset " + std::to_string(position) + ": " + reason);
  return {};
}

}  // namespace

std::string formatTextArguments(std::string_view format, std::span<const FormatArgument> arguments) {
  std::string out;
  size_t next = 0;
  size_t pos = 0;
  while (pos < format.size()) {
    const size_t percent = format.find('%', pos);
    out.append(format.substr(pos, percent == std::string_view::npos ? std::string_view::npos : percent - pos));
    if (percent == std::string_view::npos) break;
    // "%%" uses up no argument: "50%% of %d" with 7 gives "50% of 7".
    if (percent + 1 < format.size() && format[percent + 1] == '%') {
      out += '%';
      pos = percent + 2;
      continue;
    }
    // Fresh for each conversion, because the parser leaves width and precision untouched when they
    // are absent.
    Conversion c;
    FormatParser parser(format, percent + 1);
    // A lone "%" at the end of the format is refused here too.
    if (!parser.parse(c)) return refuse("not a conversion this formatter accepts", percent);
    if (next >= arguments.size()) return refuse("no argument for the conversion", percent);
    if (!appendConversion(out, c, arguments[next])) return refuse("the argument does not fit the conversion", percent);
    ++next;
    pos = parser.position();
  }
  // Leftover arguments discard the finished text as well, so both counts must match exactly.
  if (next != arguments.size()) return refuse("more arguments than conversions", format.size());
  return out;
}

}  // namespace ClientErrorTexts
