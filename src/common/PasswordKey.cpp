#include "common/PasswordKey.h"

#include <cryptopp/pwdbased.h>
#include <cryptopp/sha.h>

#include <stdexcept>

namespace {
constexpr unsigned kIterations = 4096;
constexpr size_t kKeyLength = 32;
}  // namespace

std::vector<uint8_t> passwordkey::pbkdf2HmacSha1(std::string_view password, const std::vector<uint8_t>& salt,
                                                 unsigned iterations, size_t length) {
  if (iterations == 0) throw std::invalid_argument("key derivation needs at least one iteration");
  if (length == 0 || length > 0xFFFFFFFFu) throw std::invalid_argument("invalid derived key length");
  // Empty inputs still need valid pointers for the library.
  static const CryptoPP::byte none = 0;
  const auto* secret = password.empty() ? &none : reinterpret_cast<const CryptoPP::byte*>(password.data());
  const auto* saltBytes = salt.empty() ? &none : salt.data();
  std::vector<uint8_t> key(length);
  CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA1> pbkdf2;
  pbkdf2.DeriveKey(key.data(), key.size(), 0, secret, password.size(), saltBytes, salt.size(), iterations, 0);
  return key;
}

int32_t deriveKeyFromPassword(const char* password, const std::vector<uint8_t>& salt, std::vector<uint8_t>& key) {
  if (!password) throw std::invalid_argument("no password given for key derivation");
  key = passwordkey::pbkdf2HmacSha1(password, salt, kIterations, kKeyLength);
  return static_cast<int32_t>(kKeyLength);
}
