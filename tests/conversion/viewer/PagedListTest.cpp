#include "conversion/viewer/PagedList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "conversion/viewer/TraceViewerModel.h"

namespace PagedListTest {

// What goes in comes out at its index, across the first block's doublings and the ends of full
// blocks, and after the list is moved, swapped, cleared and filled again.
template <typename T, typename Make>
void checkRoundTrip(Make make, uint64_t (*key)(const T&)) {
  using List = PagedList<T>;
  const size_t sizes[] = {0, 1, List::kFirstCapacity, List::kFirstCapacity + 1, List::kBlockSize,
                          List::kBlockSize + 1, 2 * List::kBlockSize + 3};
  for (const size_t n : sizes) {
    SCOPED_TRACE("size " + std::to_string(n));
    List list;
    for (size_t i = 0; i < n; ++i) list.push_back(make(i));
    ASSERT_EQ(list.size(), n);
    List moved(std::move(list));
    EXPECT_EQ(list.size(), 0u);
    List other;
    other.push_back(make(7));
    other.swap(moved);
    ASSERT_EQ(other.size(), n);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(key(moved[0]), key(make(7)));
    size_t wrong = 0;
    for (size_t i = 0; i < n; ++i) wrong += key(other[i]) != key(make(i)) ? 1 : 0;
    EXPECT_EQ(wrong, 0u);
    other.clear();
    EXPECT_TRUE(other.empty());
    for (size_t i = 0; i < 3; ++i) other.push_back(make(i + 1000));
    EXPECT_EQ(key(other[2]), key(make(1002)));
  }
}

TEST(PagedList, KeepsEveryValueAtItsIndex) {
  checkRoundTrip<uint32_t>([](size_t i) { return static_cast<uint32_t>(i * 2654435761u); },
                           [](const uint32_t& v) { return uint64_t{v}; });
  // Index entries: positions up to 56 bits and every sub-index keep apart.
  checkRoundTrip<TraceViewerModel::MsgInfo>(
      [](size_t i) {
        return TraceViewerModel::MsgInfo((uint64_t{i} * 0x9E3779B97F4A7C15u) >> 8, static_cast<uint32_t>(i % 256));
      },
      [](const TraceViewerModel::MsgInfo& e) { return e.position() ^ (uint64_t{e.subIndex()} << 56); });
}

}  // namespace PagedListTest
