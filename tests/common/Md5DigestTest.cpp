/*
 * Checks Md5Digest against fixed digests, for reuse of one object, and against Python's hashlib on
 * random data. update() takes the input in pieces, finish() returns the hex text and leaves the
 * object ready for new input, and of() digests one buffer in a single call.
 */
#include "common/Md5Digest.h"

#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/Process.h"
#include "support/TempDir.h"

// The test suite of RFC 1321.
TEST(Md5Digest, PublishedTestSuite) {
  struct {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Md5Digest::of(c.text.data(), c.text.size()), c.digest) << c.text;
    // The same text fed one byte at a time.
    Md5Digest digest;
    // Single bytes force a partly filled block to be carried between calls; the 80-character text
    // also crosses the 64-byte block limit.
    for (char ch : c.text) digest.update(&ch, 1);
    EXPECT_EQ(digest.finish(), c.digest) << c.text;
  }
}

TEST(Md5Digest, FinishStartsANewDigest) {
  Md5Digest digest;
  digest.update("some data", 9);
  // The result is dropped, as only the reset matters: were any of the nine bytes kept, the next
  // digest would not be that of "abc".
  digest.finish();
  digest.update("abc", 3);
  EXPECT_EQ(digest.finish(), "900150983cd24fb0d6963f7d28e17f72");
  // A null pointer is accepted with length 0 and adds nothing, while length 1 must throw.
  digest.update(nullptr, 0);
  EXPECT_EQ(digest.finish(), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_THROW(digest.update(nullptr, 1), std::invalid_argument);
}

TEST(Md5Digest, AgreesWithPythonOnRandomBlocks) {
  unsigned seed = std::random_device{}();
  // Puts the seed into each failure message, so a failing run can be repeated with the same data.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  testsupport::TempDir dir;
  // Sizes around the 64-byte block and its 56-byte padding limit, and a larger one.
  const size_t sizes[] = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 3 * 1024 * 1024 + 17};
  platform::ProcessOptions python;
  // With -c, sys.argv[0] is "-c" itself, so the file names appended below start at argv[1].
  python.arguments = {"/usr/bin/python3", "-c",
                      "import hashlib, sys\n"
                      "for f in sys.argv[1:]:\n"
                      "    print(hashlib.md5(open(f, 'rb').read()).hexdigest())\n"};
  std::vector<std::string> ours;
  for (size_t size : sizes) {
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(random());
    std::string file = dir.file("data" + std::to_string(size));
    testsupport::writeFile(file, data);
    python.arguments.push_back(file);

    Md5Digest digest;
    std::uniform_int_distribution<size_t> block(0, 200);
    size_t pos = 0;
    while (pos < size) {
      // Pieces are 0 to 200 bytes long, and for the large input about one in four is 65536. An
      // empty piece leaves pos unchanged and the loop simply draws again; min keeps the last piece
      // inside the data.
      size_t n = std::min(size - pos, size > 10000 && random() % 4 == 0 ? 65536 : block(random));
      digest.update(data.data() + pos, n);
      pos += n;
    }
    ours.push_back(digest.finish());
  }
  auto result = platform::runProcess(python);
  ASSERT_TRUE(result.succeeded()) << result.error << result.standardError;
  std::string expected;
  for (const auto& d : ours) expected += d + "\n";
  // Python prints one line per file in argument order, the order in which ours was filled.
  EXPECT_EQ(result.standardOutput, expected);
}
