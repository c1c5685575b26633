#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

// A 48-bit Ethernet address held in the low 48 bits of one integer, the address's first byte
// (first on the wire, first pair of digits in the text form) the most significant of them.
// Text form: six two-digit hexadecimal groups joined by colons, 17 characters.
class MacAddress {
 public:
  static constexpr size_t size = 6;
  static constexpr size_t textLength = 17;
  static constexpr uint64_t broadcastValue = 0xFFFFFFFFFFFFull;

  MacAddress() = default;
  explicit MacAddress(uint64_t value) : value_(value & broadcastValue) {}
  // The six bytes at bytes, first byte most significant.
  explicit MacAddress(const uint8_t* bytes) { loadBytes(bytes, size); }

  // The first count bytes of the address from bytes (count above 6 reads 6); the bytes not
  // given are 0.
  void loadBytes(const uint8_t* bytes, size_t count);
  // The six bytes of the address, first byte first.
  void toBytes(uint8_t* destination) const;
  void setBroadcast() { value_ = broadcastValue; }

  // Reads "hh:hh:hh:hh:hh:hh" from the length characters of text (nothing beyond them). The
  // fields are read as the C library's "%hhx" reads them (leading blanks, a sign and a "0x"
  // are allowed, the value is kept modulo 256); the text must be exactly 17 characters, all of
  // them taken by the six fields and their colons. Returns 0; or -1 with the value 0: with
  // errno EINVAL, or with errno untouched when the text holds nothing but blanks.
  int parse(const char* text, size_t length);
  // parse of a zero-terminated text; a text that cannot be read (or null) gives the broadcast
  // address, so that an unreadable configured filter matches broadcast frames instead of
  // failing the configuration.
  void fromText(const char* text);

  uint64_t getValue() const { return value_; }
  bool isBroadcast() const { return value_ == broadcastValue; }
  bool operator==(const MacAddress& other) const { return value_ == other.value_; }
  bool operator!=(const MacAddress& other) const { return value_ != other.value_; }

 private:
  uint64_t value_ = 0;
};

// The text form, lower-case digits unless the stream has uppercase set; the stream's format is
// as before afterwards.
std::ostream& operator<<(std::ostream& os, const MacAddress& address);
std::ostream& printMacAddress(std::ostream& os, MacAddress address);
