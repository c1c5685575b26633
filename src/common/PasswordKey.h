#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Key derivation of the logger's password file: the file keeps, per user, a salt and the key
// derived from the password, and a typed password is checked by deriving its key again.

// PBKDF2 (RFC 2898) with HMAC-SHA1, 4096 iterations, over the password's bytes as they are
// (no character conversion) and the salt. `key` is replaced by the 32 key bytes; returns 32.
// Throws std::invalid_argument for a null password.
int32_t deriveKeyFromPassword(const char* password, const std::vector<uint8_t>& salt, std::vector<uint8_t>& key);

namespace passwordkey {
// The derivation with any password bytes, iteration count (at least 1) and key length
// (1 to 2^32 - 1 bytes).
std::vector<uint8_t> pbkdf2HmacSha1(std::string_view password, const std::vector<uint8_t>& salt,
                                    unsigned iterations, size_t length);
}  // namespace passwordkey
