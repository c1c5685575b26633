#include "client/DataEncryption.h"

#include <cryptopp/des.h>

#include <atomic>
#include <vector>

namespace DataEncryptionHelpers {

// "KRNXCLNT" read as a big-endian number.
constexpr uint64_t kDeliveredKeyValue = 0x4B524E58434C4E54ULL;
constexpr size_t kBlock = CryptoPP::DES_EDE3::BLOCKSIZE;

std::atomic<uint64_t> defaultKey{kDeliveredKeyValue};

void buildKey(uint64_t keyValue, CryptoPP::byte (&key)[CryptoPP::DES_EDE3::DEFAULT_KEYLENGTH]) {
  if (keyValue == 0) keyValue = DataEncryption::defaultKeyValue();
  for (auto& b : key) b = 0;
  for (int i = 0; i < 8; ++i) key[i] = static_cast<CryptoPP::byte>(keyValue >> (56 - 8 * i));
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace DataEncryptionHelpers

namespace DataEncryption {

uint64_t deliveredDefaultKeyValue() { return DataEncryptionHelpers::kDeliveredKeyValue; }

uint64_t defaultKeyValue() { return DataEncryptionHelpers::defaultKey.load(); }

bool setDefaultKeyValue(uint64_t keyValue) {
  if (keyValue == 0) return false;
  DataEncryptionHelpers::defaultKey.store(keyValue);
  return true;
}

void resetDefaultKeyValue() { DataEncryptionHelpers::defaultKey.store(DataEncryptionHelpers::kDeliveredKeyValue); }

std::string encrypt(const std::string& plainText, uint64_t keyValue) {
  using DataEncryptionHelpers::kBlock;
  if (plainText.empty()) return {};
  std::vector<CryptoPP::byte> data((plainText.size() + kBlock - 1) / kBlock * kBlock, 0);
  std::copy(plainText.begin(), plainText.end(), data.begin());
  CryptoPP::byte key[CryptoPP::DES_EDE3::DEFAULT_KEYLENGTH];
  DataEncryptionHelpers::buildKey(keyValue, key);
  CryptoPP::DES_EDE3::Encryption cipher(key, sizeof(key));
  for (size_t at = 0; at < data.size(); at += kBlock) cipher.ProcessBlock(&data[at]);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "0x";
  text.reserve(2 + 2 * data.size());
  for (CryptoPP::byte b : data) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0xF]);
  }
  return text;
}

std::string decrypt(const std::string& cipherText, uint64_t keyValue) {
  using DataEncryptionHelpers::kBlock;
  const size_t length = cipherText.size();
  if (length <= 2) return {};
  const size_t bytes = (length - 2) / (2 * kBlock) * kBlock;
  // Digits beyond whole blocks, or another prefix, make the input something we did not write.
  if (2 * bytes + 2 < length || cipherText[0] != '0' || cipherText[1] != 'x') return {};
  std::vector<CryptoPP::byte> data(bytes);
  for (size_t i = 0; i < bytes; ++i) {
    int high = DataEncryptionHelpers::hexValue(cipherText[2 + 2 * i]);
    int low = DataEncryptionHelpers::hexValue(cipherText[3 + 2 * i]);
    if (high < 0 || low < 0) return {};
    data[i] = static_cast<CryptoPP::byte>(high << 4 | low);
  }
  CryptoPP::byte key[CryptoPP::DES_EDE3::DEFAULT_KEYLENGTH];
  DataEncryptionHelpers::buildKey(keyValue, key);
  CryptoPP::DES_EDE3::Decryption cipher(key, sizeof(key));
  for (size_t at = 0; at < data.size(); at += kBlock) cipher.ProcessBlock(&data[at]);
  return std::string(data.begin(), data.end());
}

}  // namespace DataEncryption
