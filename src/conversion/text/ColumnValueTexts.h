#pragma once

// Value texts that the converter's columns share: the time stamp of a message, the type name of
// a message ID, and IPv4, IPv6 and MAC addresses read from frame bytes. Stateless: safe on any
// thread.

#include <cstdint>
#include <string>
#include <string_view>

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
