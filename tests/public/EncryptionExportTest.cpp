// The text encryption of the exported interface, checked against the DES of pycryptodome.
#include <gtest/gtest.h>

#include <KRNXClientLib/KRNXClientLib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

using testsupport::TempDir;

// The default key value as delivered, for the reference (the library's key value 0).
constexpr uint64_t kDeliveredKey = 0x4B524E58434C4E54ULL;

std::string hexOf(const std::string& bytes) {
  std::string out;
  char digits[3];
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", c);
    out += digits;
  }
  return out;
}

std::string keyHex(uint64_t key) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(key));
  return text;
}

struct Case {
  std::string text;
  uint64_t key;
};

}  // namespace

// Every cipher text equals pycryptodome's Triple-DES of the zero-padded text, block by block,
// and decrypts back to the text; key value 0 is the delivered default key.
TEST(EncryptionExports, MatchPycryptodomeAndRoundTrip) {
  const std::vector<Case> cases = {
      {"a", 0},
      {"12345678", 0},                                 // exactly one block: no padding block
      {"123456789", 0x0123456789ABCDEFULL},            // one byte into a second block
      {"password with blanks", kDeliveredKey},
      {"\xE4\xF6\xFC\xDF high bytes", 0xFFFFFFFFFFFFFFFFULL},
      {std::string(200, 'x') + "end", 1},
  };
  TempDir dir;
  std::ofstream input(dir.file("cases.txt"));
  std::vector<std::string> ours;
  for (const Case& c : cases) {
    ours.push_back(encryptData(c.text.c_str(), c.key));
    ASSERT_EQ(ours.back().rfind("0x", 0), 0u) << ours.back();
    input << "enc " << keyHex(c.key ? c.key : kDeliveredKey) << " " << hexOf(c.text) << "\n";
    input << "dec " << keyHex(c.key ? c.key : kDeliveredKey) << " " << ours.back().substr(2) << "\n";
  }
  input.close();
  std::string output;
  ASSERT_EQ(testsupport::runPython(dir, "'" + std::string(KRNX_SOURCE_TREE) + "/tests/support/des_ede3_reference.py' '" +
                                            dir.file("cases.txt") + "'",
                                   &output),
            0)
      << output;
  std::istringstream lines(output);
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string encrypted, decrypted;
    std::getline(lines, encrypted);
    std::getline(lines, decrypted);
    const Case& c = cases[i];
    EXPECT_EQ(ours[i], "0x" + encrypted) << c.text;
    std::string padded = hexOf(c.text) + std::string((8 - c.text.size() % 8) % 8 * 2, '0');
    EXPECT_EQ(decrypted, padded) << c.text;
    EXPECT_EQ(std::string(decryptData(ours[i].c_str(), c.key)), c.text);
  }
}

// Lengths: a block of digits per 8 text bytes; key value 0 and the default key value agree.
TEST(EncryptionExports, CipherLengthAndDefaultKey) {
  EXPECT_EQ(std::string(encryptData("12345678", 7)).size(), 2u + 16u);
  EXPECT_EQ(std::string(encryptData("123456789", 7)).size(), 2u + 32u);
  const std::string byDefault = encryptData("same text", 0);
  EXPECT_EQ(std::string(encryptData("same text", kDeliveredKey)), byDefault);
  EXPECT_NE(std::string(encryptData("same text", kDeliveredKey + 2)), byDefault);
}

// Anything that is not "0x" and whole 16-digit blocks of hex digits gives the empty text, as do
// empty and null inputs.
TEST(EncryptionExports, RefusedInputsGiveTheEmptyText) {
  const std::string block = std::string(encryptData("abc", 5)).substr(2);
  ASSERT_EQ(block.size(), 16u);
  const std::vector<std::pair<const char*, std::string>> inputs = {
      {"prefix only", "0x"},
      {"15 digits", "0x" + block.substr(0, 15)},
      {"17 digits", "0x" + block + "0"},
      {"upper-case X", "0X" + block},
      {"no prefix", "00" + block},
      {"not a hex digit", "0x" + block.substr(0, 15) + "g"},
      {"empty", ""},
  };
  for (const auto& [name, input] : inputs) EXPECT_STREQ(decryptData(input.c_str(), 5), "") << name;
  EXPECT_STREQ(decryptData(nullptr, 5), "");
  EXPECT_STREQ(encryptData("", 5), "");
  EXPECT_STREQ(encryptData(nullptr, 5), "");
}

// Upper-case digits read like lower-case ones; a wrong key is not detected.
TEST(EncryptionExports, UpperCaseDigitsAndWrongKey) {
  std::string cipher = encryptData("Case", 9);
  for (size_t i = 2; i < cipher.size(); ++i) cipher[i] = static_cast<char>(std::toupper(cipher[i]));
  EXPECT_STREQ(decryptData(cipher.c_str(), 9), "Case");
  EXPECT_STRNE(decryptData(cipher.c_str(), 10), "Case");
}

// One result text serves both functions: an earlier result pointer shows the later text.
TEST(EncryptionExports, ResultTextIsSharedUntilTheNextCall) {
  const char* first = encryptData("first", 3);
  const std::string firstText = first;
  const char* second = decryptData(firstText.c_str(), 3);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "first");
}
