/*
 * Checks PBKDF2-HMAC-SHA1 key derivation against published vectors and against Python's hashlib,
 * and ties deriveKeyFromPassword to a 32-byte key made with 4096 iterations. Keys are compared as
 * lower-case hex text, the form that both hex() and Python's bytes.hex() produce. The random test
 * collects its inputs first, runs Python once for the whole batch and then reads one output line
 * per input, so inputs and lines must keep the same order.
 */
#include "common/PasswordKey.h"

#include <random>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/Process.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Two digits per byte, high nibble first and without separators (0x0A gives "0a"), so the result
// can also be handed to Python's bytes.fromhex.
std::string hex(const Bytes& b) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t v : b) {
    s += digits[v >> 4];
    s += digits[v & 0xF];
  }
  return s;
}

}  // namespace

// The PBKDF2-HMAC-SHA1 vectors of RFC 6070 (the one with 2^24 iterations left out for time).
TEST(Pbkdf2HmacSha1, PublishedVectors) {
  // Password and salt are std::string because the last case has a NUL inside both; with its
  // explicit length "pass\0word" keeps all 9 bytes, where a C string would end after 4.
  struct {
    std::string password, salt;
    unsigned iterations;
    size_t length;
    const char* key;
  } cases[] = {
      {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hex(passwordkey::pbkdf2HmacSha1(c.password, bytesOf(c.salt), c.iterations, c.length)), c.key)
        << c.password << " " << c.iterations;
  EXPECT_THROW(passwordkey::pbkdf2HmacSha1("p", bytesOf("s"), 0, 32), std::invalid_argument);
  EXPECT_THROW(passwordkey::pbkdf2HmacSha1("p", bytesOf("s"), 1, 0), std::invalid_argument);
}

TEST(DeriveKeyFromPassword, ThirtyTwoBytesWithTheFixedCount) {
  Bytes key(100, 0xAA);  // whatever it held is replaced
  EXPECT_EQ(deriveKeyFromPassword("password", bytesOf("salt"), key), 32);
  ASSERT_EQ(key.size(), 32u);
  // The first 20 bytes are the published 4096-iteration key; the rest is the second block.
  EXPECT_EQ(hex(key).substr(0, 40), "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633");
  // A second call into an empty vector must give the same key, so neither the old content nor the
  // old size of the output plays a part.
  Bytes again;
  deriveKeyFromPassword("password", bytesOf("salt"), again);
  EXPECT_EQ(again, key);

  Bytes fromEmpty;
  EXPECT_EQ(deriveKeyFromPassword("", bytesOf("salt"), fromEmpty), 32);
  EXPECT_EQ(fromEmpty.size(), 32u);
  EXPECT_NE(fromEmpty, key);
  EXPECT_THROW(deriveKeyFromPassword(nullptr, bytesOf("salt"), key), std::invalid_argument);
}

TEST(DeriveKeyFromPassword, AgreesWithPythonOnRandomInput) {
  unsigned seed = std::random_device{}();
  // The seed changes with every run; a failure prints it, so that the same inputs can be made
  // again.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(1, 255);  // no NUL: the password is a C text
  std::uniform_int_distribution<int> length(0, 70);

  // Password bytes as they are, also those above 0x7F; salts of 1 to 70 bytes (and one empty).
  struct Input {
    std::string password;
    Bytes salt;
  };
  std::vector<Input> inputs;
  // After the script the arguments alternate password, salt, password, salt; the script pairs them
  // again with a[::2] and a[1::2].
  platform::ProcessOptions python;
  python.arguments = {"/usr/bin/python3", "-c",
                      "import hashlib, sys\n"
                      "a = sys.argv[1:]\n"
                      "for p, s in zip(a[::2], a[1::2]):\n"
                      "    print(hashlib.pbkdf2_hmac('sha1', bytes.fromhex(p), bytes.fromhex(s), 4096, 32).hex())\n"};
  for (int i = 0; i < 24; ++i) {
    Input in;
    int n = length(random);
    for (int k = 0; k < n; ++k) in.password += static_cast<char>(byte(random));
    // The first input has the empty salt; for the others a drawn length of 0 is raised to 1.
    int m = i == 0 ? 0 : std::max(1, length(random));
    // The draw of 1 to 255 less 1 gives 0 to 254, so a salt, unlike a password, may contain NUL.
    for (int k = 0; k < m; ++k) in.salt.push_back(static_cast<uint8_t>(byte(random) - 1));
    // Hex carries arbitrary bytes through the argument list, and an empty password still takes its
    // place there, which keeps the pairs aligned.
    python.arguments.push_back(hex(bytesOf(in.password)));
    python.arguments.push_back(hex(in.salt));
    inputs.push_back(std::move(in));
  }
  auto result = platform::runProcess(python);
  ASSERT_TRUE(result.succeeded()) << result.error << result.standardError;
  std::istringstream expected(result.standardOutput);
  for (const auto& in : inputs) {
    std::string line;
    ASSERT_TRUE(std::getline(expected, line));
    Bytes key;
    deriveKeyFromPassword(in.password.c_str(), in.salt, key);
    EXPECT_EQ(hex(key), line) << "password " << hex(bytesOf(in.password)) << " salt " << hex(in.salt);
  }
}
