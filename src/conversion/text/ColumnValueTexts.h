#pragma once

// Value texts that the converter's columns share: the time stamp of a message, the type name of
// a message ID, and IPv4, IPv6 and MAC addresses read from frame bytes. Stateless: safe on any
// thread.
//
// The numbers and byte lists of the columns are written by hand with the line helpers, each byte
// for byte what the {fmt} specification named beside it gives: a column list is made per
// message.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "conversion/text/TextAppend.h"

// The type name of the "MsgType" column, or an empty text for an ID without one. The text lives
// as long as the program; callers copy it.
std::string_view getMessageTypeName(uint16_t messageId);

// The time stamp (microseconds since 1970 UTC) as "15.12.2025 19:09:37.123456" with the date
// separator and 0 to 6 decimals (more count as 6), in the POSIX time-zone rule (UTC when empty).
// The seconds count as an unsigned 32-bit number; a time the zone cannot convert gives
// "[Corrupted time]". Never throws.
std::string formatConverterTimeStamp(uint64_t timeStamp, const std::string& timeZone, uint8_t decimals,
                                     char dateSeparator);

// Each reads its address at the position and moves the position past it. The caller has checked
// that the bytes are there (4, 16 and 6 of them).
// "192.168.0.1".
std::string readIpv4AddressText(const uint8_t*& position);
// Eight groups of four lower-case hexadecimal digits joined by ":", zero groups written out:
// always 39 characters.
std::string readIpv6AddressText(const uint8_t*& position);
// "00:1a:2b:3c:4d:5e", always 17 characters.
std::string readMacAddressText(const uint8_t*& position);

namespace columntexts {

// The text of what put writes at a place with room for `room` characters.
template <size_t room, class Put>
std::string madeText(Put&& put) {
  char text[room];
  const char* const end = put(text);
  return std::string(text, static_cast<size_t>(end - text));
}

// "{}" and "{:N}" of an unsigned number; the width is at most 24.
inline std::string decimalText(uint64_t value, size_t width = 0) {
  return madeText<textappend::roomFor(0)>([&](char* p) { return textappend::putDecimal(p, value, width); });
}

// "{}" and "{:N}" of a signed number; the width is at most 24.
inline std::string signedText(int64_t value, size_t width = 0) {
  return madeText<textappend::roomFor(0)>([&](char* p) { return textappend::putSigned(p, value, width); });
}

// The prefix and "{:X}" / "{:x}" of the number, "{:0NX}" with fill '0' ("0x{:04x}": prefix "0x",
// width 4, fill '0'); the prefix is at most 8 characters and the width at most 24.
inline std::string hexText(uint64_t value, bool upper, size_t width = 0, char fill = ' ',
                           std::string_view prefix = {}) {
  return madeText<8 + textappend::roomFor(0)>([&](char* p) {
    return textappend::putHex(textappend::put(p, prefix), value, upper, width, fill);
  });
}

// The prefix and two hexadecimal digits per byte, the separator between bytes: "01 ff".
inline std::string hexBytesText(const uint8_t* data, size_t count, bool upper, char separator = ' ',
                                std::string_view prefix = {}) {
  std::string text(prefix.size() + (count != 0 ? 3 * count - 1 : 0), '\0');
  if (!prefix.empty()) std::memcpy(text.data(), prefix.data(), prefix.size());
  textappend::putHexBytes(text.data() + prefix.size(), data, count, upper, separator);
  return text;
}

// The pieces one after another, in one allocation at most.
inline std::string joinedText(std::initializer_list<std::string_view> pieces) {
  size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  std::string text;
  text.reserve(size);
  for (const std::string_view piece : pieces) text.append(piece);
  return text;
}

}  // namespace columntexts
