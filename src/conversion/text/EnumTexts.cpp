/*
 * Turns numeric codes and raw bytes of trace messages into display text. Most enumerated texts go
 * through one of the table lookups, which report a code they do not hold as nullptr or an empty
 * view; a small wrapper then supplies either a fixed word or the generic unknown text. A few take
 * their wording from functions of the message headers instead. Numbers and bytes come either as
 * new strings or, for callers that write into a buffer of their own, through the append and put
 * functions. Apart from constant tables there is no shared state, so calls need no order.
 */
#include "conversion/text/EnumTexts.h"

#include "conversion/text/ColumnValueTexts.h"
#include "conversion/text/TextAppend.h"

#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <utility>

#include "messages/buslevel/PhyStatusMessage.h"
#include "messages/ccpxcp/EcuLogMessage.h"
#include "messages/inputs/TTYTraceMessage.h"

namespace {

// A table of consecutive codes from 0.
template <size_t N>
const char* lookup(const std::array<const char*, N>& names, int32_t value) {
  // Accepts 0 to N-1. The sign is tested before the cast, so a negative code gives nullptr and is
  // not used as an index.
  return value >= 0 && static_cast<size_t>(value) < N ? names[static_cast<size_t>(value)] : nullptr;
}

// A table with gaps.
struct Named {
  int32_t value;
  // An empty literal is a known name that shows as nothing; nullptr is kept for codes that are not
  // listed.
  const char* name;
};
// A linear search in which the first match wins. It suits codes that are sparse, such as 16 after
// 3, where an array would need filler entries.
const char* lookup(std::initializer_list<Named> names, int32_t value) {
  for (const auto& entry : names) {
    if (entry.value == value) return entry.name;
  }
  return nullptr;
}

// The cast keeps the bit pattern of a negative code: -1 gives "<unknown: 0xffffffff>".
std::string orUnknown(const char* name, int32_t value) {
  return name != nullptr ? std::string(name) : unknownValueToString(static_cast<uint32_t>(value));
}
// For fields whose unlisted codes share one fixed word. The number itself is lost in the result,
// unlike with orUnknown.
std::string orWord(const char* name, const char* fallback) { return name != nullptr ? name : fallback; }

// Collects the output of a function that can only write to a stream, so that its wording need not
// be repeated in a table here.
template <typename Printer>
std::string printed(Printer&& print) {
  std::ostringstream os;
  print(os);
  return os.str();
}

}  // namespace

// 0xFFFFFFFF gives "ffffffff" in hexadecimal but "-1" in decimal, because the decimal branch reads
// the word as signed.
std::string numberToString(uint32_t value, bool hex) {
  return hex ? columntexts::hexText(value, false) : columntexts::signedText(static_cast<int32_t>(value));
}

// Unlike the 32-bit form, the decimal branch stays unsigned, so a set top bit does not produce a
// minus sign.
std::string uint64ToString(uint64_t value, bool hex) {
  return hex ? columntexts::hexText(value, false) : columntexts::decimalText(value);
}

// Formats twice: the first call only measures, the second writes. The format must hold exactly one
// conversion with the ll length, matching the long long passed; any other conversion is undefined
// behaviour.
std::string formatValue(int64_t value, const char* format) {
  const auto v = static_cast<long long>(value);
  const int size = std::snprintf(nullptr, 0, format, v);
  // A negative size is a formatting error and zero is an empty result; both return an empty text.
  if (size <= 0) return {};
  // One character more than measured, because snprintf also writes a terminating zero. The resize
  // below drops it: 7 through "%3lld" measures 3, needs 4 and ends as "  7".
  std::string out(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, v);
  out.resize(static_cast<size_t>(size));
  return out;
}

// The length comes from the two pointers alone and the byte count is ignored, so both must belong
// to one array with first not after end.
std::string bytesToHexString(const uint8_t* first, const uint8_t* end, size_t /*byteCount*/) {
  return columntexts::hexBytesText(first, static_cast<size_t>(end - first), false);
}

// Nothing is put between the prefix and the first byte or "Empty"; a prefix that wants a blank
// there must end with one.
std::string hexDumpWithPrefix(const std::vector<uint8_t>& bytes, std::string_view prefix) {
  if (bytes.empty()) return std::string(prefix) + "Empty";
  return columntexts::hexBytesText(bytes.data(), bytes.size(), false, ' ', prefix);
}

template <class Out>
void appendPrintableText(Out& out, std::string_view text) {
  // Remembers where the new text begins, so that what the buffer already held is not altered.
  const size_t start = out.size();
  out.append(text.data(), text.data() + text.size());
  // The start address is taken after the append, which may have moved the buffer. Replacement goes
  // byte by byte, so a two-byte UTF-8 character becomes "..".
  for (auto* p = out.data() + start; p != out.data() + out.size(); ++p) {
    const auto byte = static_cast<uint8_t>(*p);
    if (byte < 0x20 || byte > 0x7E) *p = '.';
  }
}

std::string printableText(const uint8_t* first, const uint8_t* end) {
  std::string out;
  appendPrintableText(out, std::string_view(reinterpret_cast<const char*>(first), static_cast<size_t>(end - first)));
  return out;
}

std::string printableText(std::string_view text) {
  std::string out;
  appendPrintableText(out, text);
  return out;
}

// Appends straight to the buffer, one input byte giving one, two or four characters: "A" stays, a
// line feed becomes \n and 0xB5 becomes \xB5.
template <class Out>
void appendEscapedQuotedString(Out& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Decided by the input length before escaping: a single zero byte gives '\0' in single quotes,
  // and an empty text gives two double quotes.
  const char quote = text.size() == 1 ? '\'' : '"';
  out.push_back(quote);
  const auto escape = [&out](char c) {
    out.push_back('\\');
    out.push_back(c);
  };
  for (const char c : text) {
    // The unsigned value is needed where char is signed: the shift below would otherwise give a
    // negative index into the digit table.
    const auto byte = static_cast<uint8_t>(c);
    switch (byte) {
      case 0: escape('0'); break;
      case 7: escape('a'); break;
      case 8: escape('b'); break;
      case 9: escape('t'); break;
      case 10: escape('n'); break;
      case 11: escape('v'); break;
      case 12: escape('f'); break;
      case 13: escape('r'); break;
      case '\\': escape('\\'); break;
      default:
        if (byte >= 0x20 && byte <= 0x7E) {
          out.push_back(c);
        } else {
          escape('x');
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0x0F]);
        }
    }
  }
  out.push_back(quote);
}

std::string escapedQuotedString(std::string_view text) {
  std::string out;
  appendEscapedQuotedString(out, text);
  return out;
}

// The template bodies are visible only in this source file, so other files link against these
// instantiations. A further buffer type needs its own line here, and the same holds for the serial
// error flags below.
template void appendPrintableText(std::string&, std::string_view);
template void appendPrintableText(fmt::memory_buffer&, std::string_view);
template void appendEscapedQuotedString(std::string&, std::string_view);
template void appendEscapedQuotedString(fmt::memory_buffer&, std::string_view);

std::string unknownValueToString(uint32_t value) { return fmt::format("<unknown: 0x{:x}>", value); }

std::string unitPrefixToString(int8_t exponent) {
  // The names here and in kPrefixes must stay equal, since putAnalogValue promises the same text
  // as analogValueToString.
  const char* name = lookup({{-24, "y"}, {-21, "z"}, {-18, "a"}, {-15, "f"}, {-12, "p"}, {-9, "n"},
                             {-8, "\xC2\xB5"}, {-6, "u"}, {-3, "m"}, {-2, "c"}, {-1, "d"}, {0, ""},
                             {1, "de"}, {2, "h"}, {3, "k"}, {6, "M"}, {9, "G"}, {12, "T"},
                             {15, "P"}, {18, "E"}, {21, "Z"}, {24, "Y"}},
                            exponent);
  // Exponent 0 has an empty but non-null name and so adds nothing, while 4 gives "E4". The int8_t
  // is formatted as a number, not as a character.
  return name != nullptr ? std::string(name) : fmt::format("E{}", exponent);
}

std::string unitToString(int32_t unit) {
  static constexpr std::array<const char*, 4> kNames{"", "", "V", "A"};
  return orUnknown(lookup(kNames, unit), unit);
}

// Value 1200 with exponent -3 gives "1200mV" for unit 2, "1200m" for unit 1 and "1200m5" for unit
// 5. A negative unit takes the unitToString branch and ends in the unknown text.
std::string analogValueToString(uint32_t value, int32_t unit, int8_t exponent) {
  if (unit == 0) return numberToString(value, true);
  std::string out = numberToString(value, false);
  out += unitPrefixToString(exponent);
  out += unit < 4 ? unitToString(unit) : fmt::format("{}", unit);
  return out;
}

namespace {

// The SI prefixes of unitPrefixToString by exponent from -24, a view of no text (nullptr) for the
// others.
constexpr int kLowestPrefix = -24;
// Built at compile time with one slot for each exponent from -24 to 24, hence 49. Exponent -3 sits
// in slot 21. An entry beyond that range would fail to compile.
constexpr auto kPrefixes = [] {
  std::array<std::string_view, 49> prefixes{};
  const Named named[] = {{-24, "y"}, {-21, "z"}, {-18, "a"}, {-15, "f"}, {-12, "p"}, {-9, "n"},
                         {-8, "\xC2\xB5"}, {-6, "u"}, {-3, "m"}, {-2, "c"}, {-1, "d"}, {0, ""},
                         {1, "de"}, {2, "h"}, {3, "k"}, {6, "M"}, {9, "G"}, {12, "T"},
                         {15, "P"}, {18, "E"}, {21, "Z"}, {24, "Y"}};
  for (const Named& entry : named) prefixes[static_cast<size_t>(entry.value - kLowestPrefix)] = entry.name;
  return prefixes;
}();

}  // namespace

// The longest text has 37 characters, within kAnalogValueRoom: 11 for -2147483648, 5 for "E-128"
// and 21 for the unknown text of a negative unit.
char* putAnalogValue(char* p, uint32_t value, int32_t unit, int8_t exponent) {
  if (unit == 0) return textappend::putHex(p, value, false);
  p = textappend::putSigned(p, static_cast<int32_t>(value));
  // Computed as int, so exponents below -24 give a negative slot that the range test rejects.
  const int at = exponent - kLowestPrefix;
  const std::string_view prefix =
      at >= 0 && static_cast<size_t>(at) < kPrefixes.size() ? kPrefixes[static_cast<size_t>(at)] : std::string_view();
  // Tests the pointer rather than the length: the prefix of exponent 0 is empty but known, and a
  // test for emptiness would write "E0" instead.
  if (prefix.data() != nullptr) {
    p = textappend::put(p, prefix);
  } else {
    *p++ = 'E';
    p = textappend::putSigned(p, exponent);
  }
  if (unit >= 4) return textappend::putDecimal(p, static_cast<uint32_t>(unit));
  // Units 0 and 1 have no letter; 0 has already returned above, so 1 leaves the text ending after
  // the prefix.
  if (unit >= 0) {
    if (unit == 2) *p++ = 'V';
    if (unit == 3) *p++ = 'A';
    return p;
  }
  return textappend::put(p, unknownValueToString(static_cast<uint32_t>(unit)));
}

std::string busTypeToString(int32_t busType) {
  // The lines' own names: the channel model calls 19 "MII" and knows a wake-up line.
  static constexpr std::array<const char*, 20> kNames{
      "Unknown bus", "CAN",  "Serial",  "MOST25",        "FlexRay", "LIN", "Ethernet",     "Camera",
      "MOST150",     "MOST50", "Analog", "CCP_XCP",      "GPIO",    "GPS", "ECL",          "COMPLEXFILTER",
      "TTY",         "QRZ",  "LoggerIntern", "ETH SPY"};
  return orWord(lookup(kNames, busType), "Unknown bus");
}

// Code 0 and every code outside the table read the same, "UNDEF".
std::string channelSubTypeToString(int32_t subType) {
  static constexpr std::array<const char*, 9> kNames{"UNDEF", "CTRL", "SYNC", "MDP", "MEP", "HS", "LS", "IN", "OUT"};
  return orWord(lookup(kNames, subType), "UNDEF");
}

std::string canErrorTypeToString(int32_t errorType) {
  static constexpr std::array<const char*, 8> kNames{"NO", "STUFF", "FORMAT", "ACKNOWLEDGE",
                                                     "BIT1", "BIT0", "CRC", "OVERRUN"};
  return orUnknown(lookup(kNames, errorType), errorType);
}

std::string eclTypeToString(int32_t eclType) {
  static constexpr std::array<const char*, 11> kNames{"ECL_WAKEUP", "ECL_START", "ECL_ERROR", "ECL_STOP",
                                                      "ECL_TRIGGER", "ECL_RESULT", "ECL_EWU", "ECL_STWU",
                                                      "ECL_STP", "ECL_STR", "ECL_UNDEF_PULSE"};
  return orUnknown(lookup(kNames, eclType), eclType);
}

std::string ecuLogTypeToString(int32_t logType) {
  return printed([logType](std::ostream& os) { printEcuLogType(os, logType); });
}

std::string ecuLogProtocolToString(int32_t protocol) {
  return printed([protocol](std::ostream& os) { printProtocolType(os, protocol); });
}

namespace {
// Views, so that the lines take the names without counting their characters.
constexpr std::array<std::string_view, 10> kProtocolNames{"RUVIREVI", "RAW", "UTF8", "DLT", "UDPServer",
                                                          "SpyMode", "EsoTrace", "reserved", "Spy+", "TCPSERVER"};
// "In " carries a blank so that it is as wide as "Out".
constexpr std::array<std::string_view, 3> kPortDirectionNames{"PortDirUnknown", "In ", "Out"};

template <size_t N>
std::string_view viewOf(const std::array<std::string_view, N>& names, int32_t value) {
  return value >= 0 && static_cast<size_t>(value) < N ? names[static_cast<size_t>(value)] : std::string_view();
}
// Emptiness stands for an unlisted code here, which works because neither view table holds an
// empty name. An empty name added to one would show as unknown.
std::string viewOrUnknown(std::string_view name, int32_t value) {
  return !name.empty() ? std::string(name) : unknownValueToString(static_cast<uint32_t>(value));
}
}  // namespace

std::string protocolTypeToString(int32_t protocol) { return viewOrUnknown(protocolTypeName(protocol), protocol); }
std::string_view protocolTypeName(int32_t protocol) { return viewOf(kProtocolNames, protocol); }

std::string systemEventTypeToString(int32_t eventType) {
  static constexpr std::array<const char*, 21> kNames{
      "NOT_SET",     "STARTUP",  "SHUTDOWN",     "MARKER",       "MARKER_CLEAR", "INFO",     "SLAVE_OFFSET",
      "SLAVE_TO_MASTER", "DATA_DELETED", "TIME_SET", "NEW_TIME", "SUDDEN_DEATH", "QLX_SYNC", "QLX_SYNC_LOST",
      "FILE_DELETED", "ROT_PLUS", "ROT_MINUS",   "MENU",         "ESCAPE",       "DEFAULT NETCONFIG", "INVALID"};
  return orWord(lookup(kNames, eventType), "INVALID");
}

std::string flexRaySymbolToString(int32_t symbol) {
  return orWord(lookup({{0, "WUS"}, {1, "CAS/MTS"}, {2, "WUS or CAS/MTS"}, {3, "Undefined Low"}, {4, "CAS"},
                        {5, "MTS"}, {16, "Static"}, {17, "Dynamic"}},
                       symbol),
                "Invalid");
}

std::string flexRayStatusToString(int32_t status) {
  // Names other than the empty one for status 0 are padded to 11 characters. The fallback keeps
  // that width up to three digits: 42 gives "UNKNOWN: 42".
  static constexpr std::array<const char*, 9> kNames{"",           "Frame Data ", "FIFO A Ovfl",
                                                     "FIFO B Ovfl", "Error      ", "Sync       ",
                                                     "No Sync    ", "Startup    ", "RAW        "};
  const char* name = lookup(kNames, status);
  return name != nullptr ? std::string(name) : "UNKNOWN:" + formatValue(status, "%3lld");
}

// These codes are numbered apart from those of busTypeToString: MOST150 is 0 here and 8 there, so
// the two must not be exchanged.
std::string mostBusTypeToString(int32_t busType) {
  return orUnknown(lookup({{0, "MOST150"}, {1, "MOST50"}, {2, "MOST25"}, {16, "FLEX"}}, busType), busType);
}

std::string mostChannelTypeToString(int32_t channelType) {
  return orUnknown(lookup({{0, "CTRL"}, {1, "NET"}, {2, "MDP"}, {3, "MEP"}, {16, "FLEX"}}, channelType),
                   channelType);
}

std::string pduBusTypeToString(int32_t busType) {
  return orWord(lookup({{0, "NONE"}, {1, "OTHER"}, {2, "CAN"}, {3, "LIN"}, {4, "MOST"}, {5, "FLEXRAY"},
                        {6, "K_LINE"}, {7, "ETHERNET"}, {8, "USB"}},
                       busType),
                "INVALID_SYSTEMMESSAGETYPE");
}

std::string portDirectionToString(int32_t direction) {
  return viewOrUnknown(portDirectionName(direction), direction);
}
std::string_view portDirectionName(int32_t direction) { return viewOf(kPortDirectionNames, direction); }

// Returns a string literal in every case, never nullptr, so callers may keep the pointer and need
// not test it.
const char* serialTypeName(int32_t serialType) {
  static constexpr std::array<const char*, 4> kNames{"None", "Mask Client", "Generic Logger", "DLT VRN"};
  const char* name = lookup(kNames, serialType);
  return name != nullptr ? name : "<INVALID>";
}

std::string serialTypeToString(int32_t serialType) { return serialTypeName(serialType); }

std::string testToolProtocolToString(int32_t protocol) {
  static constexpr std::array<const char*, 4> kNames{"SP_SERIAL_NO", "TRACE CLIENT", "RUVIREVI", "DLT_VRN"};
  const char* name = lookup(kNames, protocol);
  // The cast to unsigned is undone inside numberToString, so -1 comes out as "-1".
  return name != nullptr ? std::string(name) : numberToString(static_cast<uint32_t>(protocol), false);
}

template <class Out>
void appendSerialErrorFlags(Out& out, uint8_t flags) {
  static constexpr std::array<std::string_view, 4> kWords{"OVERRUN ", "PARITYERROR ", "FRAMINGERROR ", "BREAK "};
  for (size_t bit = 0; bit < kWords.size(); ++bit) {
    // Each word brings its own trailing blank, which stays at the end: flags 0x05 give "OVERRUN
    // FRAMINGERROR ". Bits 4 to 7 add nothing. Two pointers are passed because both buffer types
    // accept that form of append.
    if ((flags >> bit) & 1U) out.append(kWords[bit].data(), kWords[bit].data() + kWords[bit].size());
  }
}
template void appendSerialErrorFlags(std::string&, uint8_t);
template void appendSerialErrorFlags(fmt::memory_buffer&, uint8_t);

std::string serialErrorFlagsToString(uint8_t flags) {
  std::string out;
  appendSerialErrorFlags(out, flags);
  return out;
}

std::string systemMessageTypeToString(int32_t type) {
  // The lines' own names, fewer than the system message classes know.
  const int32_t lowByte = type & 0xFF;
  return orWord(lookup({{0, "INFO"},       {1, "VERSION"},     {2, "USAGE"},       {3, "DEBUG"},
                        {4, "ACTION"},     {5, "COUNTER"},     {6, "SUCCESS"},     {7, "EVENT"},
                        {8, "TERMINAL"},   {9, "ETHERNET"},    {10, "ERROR_LOG"},  {11, "ERROR_SEND"},
                        {12, "ECU"},       {13, "FILE"},       {14, "SEPARATOR"},  {15, "NG_EVENT"},
                        {16, "LOGGER_STATUS"}, {17, "NETWORK"}, {18, "TRIGGER"},   {19, "REGISTER_RX"},
                        {20, "LOG_TX"},    {21, "LOG_RX"},     {22, "KEYBOARD"},   {128, "WARNING"},
                        {144, "ERROR"}},
                       lowByte),
                "INVALID_SYSTEMMESSAGETYPE");
}

std::string qlxSyncStatusToString(int32_t status) {
  static constexpr std::array<const char*, 5> kNames{"QLX_OK", "QLX_TIMEOUT", "QLX_OFFSET_ERR", "QLX_SYSTEM_ERR",
                                                     "INVALID"};
  // Code 4 and all codes outside the table give the same word, so the text alone cannot tell them
  // apart.
  return orWord(lookup(kNames, status), "INVALID");
}

std::string clusterRoleToString(int32_t role) {
  static constexpr std::array<const char*, 4> kNames{"NONE", "MASTER", "SLAVE", "MERGED"};
  return orUnknown(lookup(kNames, role), role);
}

std::string metaInfoTypeToString(int32_t itemType) {
  static constexpr std::array<const char*, 8> kNames{"TIME SPAN", "TIME ZONE", "MAINBOARD", "CFG_BCKP",
                                                     "CASCADING", "CHANNEL",   "EVENT",     "DATA_MIX_MODE"};
  return orUnknown(lookup(kNames, itemType), itemType);
}

std::string phyTypeToString(int32_t phyType) {
  return printed([phyType](std::ostream& os) { printPhyType(os, phyType); });
}

std::string ttyKindToString(int32_t kind) { return ttyProtocolName(kind); }
