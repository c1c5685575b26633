#pragma once

#include <cstdint>
#include <string>

// Triple-DES of short texts for hosts (stored passwords and the like): the text, padded with zero
// bytes to whole 8-byte blocks, is encrypted block by block on its own (no chaining), and the
// cipher bytes are written as "0x" and two lower-case hex digits per byte.
//
// The 24-byte key is the 64-bit key value big-endian in bytes 0 to 7, bytes 8 to 23 zero. The key
// value 0 stands for the default key value, a process-wide setting: hosts that exchange texts
// with others keep the delivered default, a host with its own key sets it at start-up. The key
// is never written to a log line.
namespace DataEncryption {

// The key value delivered with the library.
uint64_t deliveredDefaultKeyValue();
// The key value that 0 stands for: the delivered one until setDefaultKeyValue replaces it.
uint64_t defaultKeyValue();
// Refuses 0 (it would stand for itself) and keeps the former value then.
bool setDefaultKeyValue(uint64_t keyValue);
void resetDefaultKeyValue();

// The cipher text of the text; empty for an empty text.
std::string encrypt(const std::string& plainText, uint64_t keyValue);
// The decrypted bytes, padding zeros included (the text ends at the first zero byte); empty when
// the input is not "0x" followed by whole 16-digit blocks of hex digits.
std::string decrypt(const std::string& cipherText, uint64_t keyValue);

}  // namespace DataEncryption
