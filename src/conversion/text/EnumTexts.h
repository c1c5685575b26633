#pragma once

// Texts of the enumerated and numeric fields of trace messages, as the text lines and the
// converter's columns show them. A value outside a table gives the table's own fallback word,
// or the generic "<unknown: 0x..>" (lower-case hexadecimal); negative values are always
// outside. Stateless: safe on any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- numbers and bytes

// Lower-case hexadecimal without prefix when hex is set, else the word read as signed decimal.
std::string numberToString(uint32_t value, bool hex);
std::string uint64ToString(uint64_t value, bool hex);
// The value through a printf format that takes one 64-bit integer ("%3lld", "0x%02llX", ...).
// The format comes from our own code, never from outside input.
std::string formatValue(int64_t value, const char* format);
// Two lower-case hexadecimal digits a byte, one blank between bytes.
std::string bytesToHexString(const uint8_t* first, const uint8_t* end, size_t byteCount);
inline std::string bytesToHexString(const std::vector<uint8_t>& bytes) {
  return bytesToHexString(bytes.data(), bytes.data() + bytes.size(), bytes.size());
}
// The prefix and the bytes as bytesToHexString, or the prefix and "Empty".
std::string hexDumpWithPrefix(const std::vector<uint8_t>& bytes, std::string_view prefix);
// Bytes 0x20 to 0x7E as they are, every other byte as ".".
std::string printableText(std::string_view text);
std::string printableText(const uint8_t* first, const uint8_t* end);
// The text in quotes ('x' for one byte, "..." otherwise) with C escapes for control bytes and
// \xHH for bytes outside 0x20 to 0x7E; the quotes inside are left as they are.
std::string escapedQuotedString(std::string_view text);
// The same appended to a text or a line buffer (std::string, fmt::memory_buffer), for lines
// written per message: no text of their own.
template <class Out>
void appendPrintableText(Out& out, std::string_view text);
template <class Out>
void appendEscapedQuotedString(Out& out, std::string_view text);
// "<unknown: 0x12c>".
std::string unknownValueToString(uint32_t value);

// ---- analog values

// SI prefix of a power of ten ("m" for -3, "µ" in UTF-8 for -8, "u" for -6, "de" for 1); other
// exponents "E" and the exponent.
std::string unitPrefixToString(int8_t exponent);
// 0 and 1 nothing, 2 "V", 3 "A".
std::string unitToString(int32_t unit);
// Unit 0: the raw value in hexadecimal. Else the value in decimal, the prefix and the unit (codes
// from 4 up in decimal): "1200mV".
std::string analogValueToString(uint32_t value, int32_t unit, int8_t exponent);
// Room putAnalogValue takes at most.
inline constexpr size_t kAnalogValueRoom = 48;
// analogValueToString written at p, where the caller made kAnalogValueRoom characters of room;
// the end of it. For the lines, which take no text of their own per value.
char* putAnalogValue(char* p, uint32_t value, int32_t unit, int8_t exponent);

// ---- fields of trace messages

std::string busTypeToString(int32_t busType);
std::string channelSubTypeToString(int32_t subType);
std::string canErrorTypeToString(int32_t errorType);
std::string eclTypeToString(int32_t eclType);
std::string ecuLogTypeToString(int32_t logType);
std::string ecuLogProtocolToString(int32_t protocol);
std::string protocolTypeToString(int32_t protocol);
std::string systemEventTypeToString(int32_t eventType);
std::string flexRaySymbolToString(int32_t symbol);
std::string flexRayStatusToString(int32_t status);
std::string mostBusTypeToString(int32_t busType);
std::string mostChannelTypeToString(int32_t channelType);
std::string pduBusTypeToString(int32_t busType);
std::string portDirectionToString(int32_t direction);
// The names of the known values, as the texts above give them, without a text of their own;
// empty for any other value (whose text the function above gives).
std::string_view protocolTypeName(int32_t protocol);
std::string_view portDirectionName(int32_t direction);
std::string serialTypeToString(int32_t serialType);
// The same without a text of its own.
const char* serialTypeName(int32_t serialType);
// Its fallback is the bare decimal value: the caller writes the label first.
std::string testToolProtocolToString(int32_t protocol);
// "OVERRUN ", "PARITYERROR ", "FRAMINGERROR ", "BREAK " for bits 0 to 3, in that order.
std::string serialErrorFlagsToString(uint8_t flags);
template <class Out>
void appendSerialErrorFlags(Out& out, uint8_t flags);
// Only the low byte counts.
std::string systemMessageTypeToString(int32_t type);
std::string qlxSyncStatusToString(int32_t status);
std::string clusterRoleToString(int32_t role);
std::string metaInfoTypeToString(int32_t itemType);
// The PHY chip, TTY kind: the message classes' own texts.
std::string phyTypeToString(int32_t phyType);
std::string ttyKindToString(int32_t kind);
