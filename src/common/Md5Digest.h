#pragma once

#include <cstddef>
#include <memory>
#include <string>

// MD5 digest (RFC 1321) of data fed in blocks, e.g. one per output file: update with each
// block, then finish for the 32 lower-case hexadecimal digits. finish starts a new digest.
class Md5Digest {
 public:
  Md5Digest();
  ~Md5Digest();
  Md5Digest(const Md5Digest&) = delete;
  Md5Digest& operator=(const Md5Digest&) = delete;

  // Adds `length` bytes; data may be null only when length is 0.
  void update(const void* data, size_t length);
  std::string finish();

  // The digest of one block of data.
  static std::string of(const void* data, size_t length);

 private:
  struct State;
  std::unique_ptr<State> state_;
};
