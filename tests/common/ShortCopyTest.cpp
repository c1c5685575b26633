#include "common/ShortCopy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Source and destination in heap blocks of exactly count bytes, so that a read or write outside
// them is an error under AddressSanitizer; the destination lies inside a larger block whose
// other bytes must stay as they were.
TEST(ShortCopy, CopiesExactlyTheBytesOfEveryLengthAndNothingAround) {
  for (size_t count = 0; count <= 200; ++count) {
    SCOPED_TRACE(count);
    const std::unique_ptr<uint8_t[]> from(new uint8_t[count]);
    for (size_t i = 0; i < count; ++i) from[i] = static_cast<uint8_t>(i * 7 + 1);
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[count]);
    copyShort(exact.get(), from.get(), count);
    EXPECT_TRUE(std::equal(exact.get(), exact.get() + count, from.get()));

    // At every offset of a 16-byte line, with guard bytes on both sides.
    for (size_t offset = 0; offset < 16; ++offset) {
      std::vector<uint8_t> around(count + 32, 0xEE);
      copyShort(around.data() + offset, from.get(), count);
      for (size_t i = 0; i < around.size(); ++i) {
        const bool inside = i >= offset && i < offset + count;
        ASSERT_EQ(around[i], inside ? from[i - offset] : 0xEE) << "offset " << offset << " byte " << i;
      }
    }
  }
}

TEST(ShortCopy, FixedCopyMovesItsWholeWidth) {
  std::vector<uint8_t> from(kFixedCopySize);
  for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<uint8_t>(255 - i);
  std::vector<uint8_t> to(kFixedCopySize + 1, 0xEE);
  copyFixed(to.data(), from.data());
  EXPECT_TRUE(std::equal(from.begin(), from.end(), to.begin()));
  EXPECT_EQ(to.back(), 0xEE);
}

}  // namespace
