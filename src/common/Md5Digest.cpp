#include "common/Md5Digest.h"

// MD5 is kept in the library's "weak" corner; it serves as a checksum here, not for security.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>

#include <stdexcept>

struct Md5Digest::State {
  CryptoPP::Weak::MD5 hash;
};

Md5Digest::Md5Digest() : state_(std::make_unique<State>()) {}

Md5Digest::~Md5Digest() = default;

void Md5Digest::update(const void* data, size_t length) {
  if (length == 0) return;
  if (!data) throw std::invalid_argument("MD5 update without data");
  state_->hash.Update(static_cast<const CryptoPP::byte*>(data), length);
}

std::string Md5Digest::finish() {
  CryptoPP::byte digest[CryptoPP::Weak::MD5::DIGESTSIZE];
  state_->hash.Final(digest);  // also resets the state for a new digest
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * sizeof(digest));
  for (CryptoPP::byte b : digest) {
    text += kHex[b >> 4];
    text += kHex[b & 0xF];
  }
  return text;
}

std::string Md5Digest::of(const void* data, size_t length) {
  Md5Digest digest;
  digest.update(data, length);
  return digest.finish();
}
