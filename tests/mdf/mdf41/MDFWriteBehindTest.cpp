// The write-behind of the MDF 4.1 writer: bytes and replacements reach the output in the order
// given across many chunks, positions count what was given, write-back is started as the bytes
// go out, a failing output makes the stream go bad and finish fail without a hang, and a
// process that cannot start the thread still gets its file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "mdf/mdf41/MDFWriteBehind.h"
#include "support/WithoutThreads.h"

namespace MDFWriteBehindTest {

using mdf41::MDFWriteBehind;

// An output in memory: what a file would hold after the writes and replacements.
struct MemoryOutput {
  std::string bytes;
  size_t failAfter = SIZE_MAX;  // bytes taken before the output fails

  MDFWriteBehind::Output callbacks() {
    MDFWriteBehind::Output output;
    output.write = [this](const char* data, size_t size) {
      if (bytes.size() + size > failAfter) return false;
      bytes.append(data, size);
      return true;
    };
    output.replace = [this](uint64_t offset, const uint8_t* data, size_t size) {
      if (offset + size > bytes.size()) return false;
      std::memcpy(bytes.data() + offset, data, size);
      return true;
    };
    return output;
  }
};

// Pieces of every size from a byte to several chunks, with now and then a replacement of bytes
// given long before (some of them still in the caller's chunk, some written already): the output
// is the bytes as given with the replacements made, and tellp follows every piece.
TEST(MDFWriteBehind, BytesAndReplacementsArriveInOrder) {
  constexpr uint32_t kSeed = 20240317;
  std::cout << "seed " << kSeed << "\n";
  uint32_t state = kSeed;
  auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  MemoryOutput output;
  std::string expected(100, 'h');  // what the output held before
  output.bytes = expected;
  MDFWriteBehind behind(output.callbacks(), expected.size());
  std::ostream& out = behind.stream();
  while (expected.size() < 6 * MDFWriteBehind::kChunks * MDFWriteBehind::kChunkSize) {
    const uint32_t r = next();
    ASSERT_EQ(static_cast<uint64_t>(out.tellp()), expected.size());
    if (r % 13 == 0) {
      const uint64_t at = r % expected.size();
      const uint8_t patch[3] = {static_cast<uint8_t>(r >> 8), static_cast<uint8_t>(r >> 16), 0x5A};
      const size_t size = std::min<size_t>(sizeof patch, expected.size() - at);
      behind.replaceLater(at, patch, size);
      std::memcpy(expected.data() + at, patch, size);
      continue;
    }
    const size_t size = r % 7 == 0 ? MDFWriteBehind::kChunkSize + r % 4096 : r % 700 + 1;
    std::string piece(size, static_cast<char>(r >> 24));
    piece[0] = static_cast<char>(expected.size());
    if (r % 5 == 0) {
      out.put(piece[0]);
      out.write(piece.data() + 1, static_cast<std::streamsize>(size - 1));
    } else {
      out.write(piece.data(), static_cast<std::streamsize>(size));
    }
    expected += piece;
  }
  ASSERT_TRUE(out.good());
  ASSERT_TRUE(behind.finish());
  EXPECT_TRUE(output.bytes == expected);
  // Finished: the stream takes nothing more, and a second finish changes nothing.
  out.write("x", 1);
  EXPECT_FALSE(out.good());
  EXPECT_TRUE(behind.finish());
  EXPECT_TRUE(output.bytes == expected);
}

// The output fails after some bytes: what follows is dropped, the stream goes bad before long
// however much is still given, and finish reports the failure.
TEST(MDFWriteBehind, FailingOutputMakesTheStreamBadAndFinishFail) {
  MemoryOutput output;
  output.failAfter = 3 * MDFWriteBehind::kChunkSize / 2;
  MDFWriteBehind behind(output.callbacks(), 0);
  std::ostream& out = behind.stream();
  const std::string block(64 * 1024, 'd');
  size_t given = 0;
  while (out.good() && given < 64 * MDFWriteBehind::kChunkSize) {
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    given += block.size();
  }
  EXPECT_FALSE(out.good());
  EXPECT_FALSE(behind.finish());
  EXPECT_LE(output.bytes.size(), output.failAfter);
}

// No thread can be started (the process is at its limit): nothing escapes the writer, the caller
// writes every chunk itself, replacements in order, and the output is whole.
TEST(MDFWriteBehind, WithoutAThreadTheCallerWritesTheBytes) {
  testsupport::expectWithoutThreads([] {
    MemoryOutput output;
    std::string expected(64, 'h');
    output.bytes = expected;
    MDFWriteBehind behind(output.callbacks(), expected.size());
    for (int i = 0; i < 5; ++i) {
      const std::string piece(MDFWriteBehind::kChunkSize - 1000 + i, static_cast<char>('a' + i));
      behind.stream().write(piece.data(), static_cast<std::streamsize>(piece.size()));
      expected += piece;
      const uint8_t patch[2] = {static_cast<uint8_t>(i), 0xA5};
      const uint64_t at = 64 + static_cast<uint64_t>(i) * MDFWriteBehind::kChunkSize / 2;
      behind.replaceLater(at, patch, sizeof patch);
      std::memcpy(expected.data() + at, patch, sizeof patch);
    }
    return behind.stream().good() && behind.finish() && output.bytes == expected;
  });
}

}  // namespace MDFWriteBehindTest
