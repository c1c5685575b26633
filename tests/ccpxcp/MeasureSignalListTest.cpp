// A device's measured signals: whatever order they are put in, they walk in ascending number,
// each number once, and a loader that reused its room never mistakes a number of the last
// device for one of the next.

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ccpxcp/MeasureSignalList.h"

namespace MeasureSignalListTest {
namespace {

using ccp_xcp::MeasureSignal;
using ccp_xcp::MeasureSignalList;

// "number:name," per signal in walking order.
std::string walk(const MeasureSignalList& list) {
  std::string text;
  for (const auto& [number, signal] : list) text += std::to_string(number) + ":" + signal.name + ",";
  return text;
}

MeasureSignal named(const std::string& name) {
  MeasureSignal s;
  s.name = name;
  return s;
}

TEST(CcpXcpMeasureSignalList, PutInAnyOrderWalksInAscendingNumber) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint16_t, std::string>> put;  // number, name; a repeated number overwrites
    const char* walked;
  };
  const Case cases[] = {
      {"ascending", {{1, "a"}, {2, "b"}, {9, "c"}}, "1:a,2:b,9:c,"},
      {"descending", {{65535, "a"}, {300, "b"}, {0, "c"}}, "0:c,300:b,65535:a,"},
      {"into the middle", {{1, "a"}, {9, "b"}, {5, "c"}, {3, "d"}}, "1:a,3:d,5:c,9:b,"},
      {"a number again", {{4, "a"}, {2, "b"}, {4, "c"}}, "2:b,4:c,"},
      {"the last number again", {{1, "a"}, {2, "b"}, {2, "c"}, {3, "d"}}, "1:a,2:c,3:d,"},
      {"ascending, then an earlier number again", {{1, "a"}, {2, "b"}, {3, "c"}, {1, "d"}, {0, "e"}},
       "0:e,1:d,2:b,3:c,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeasureSignalList list;
    for (const auto& [number, name] : c.put) list[number] = named(name);
    EXPECT_EQ(walk(list), c.walked);

    MeasureSignalList::Loader loader;
    for (const auto& [number, name] : c.put) {
      const auto [entry, added] = loader.try_emplace(number);
      EXPECT_EQ(entry->first, number);
      // The loader hands back what it holds under a number it has seen.
      EXPECT_EQ(added, entry->second.name.empty());
      entry->second = named(name);
    }
    EXPECT_EQ(walk(loader.take()), c.walked);
  }
}

TEST(CcpXcpMeasureSignalList, LookupsAndRemoval) {
  MeasureSignalList list;
  list[7] = named("seven");
  list[3] = named("three");
  list[5] = named("five");
  const MeasureSignalList& read = list;
  ASSERT_NE(read.find(5), read.end());
  EXPECT_EQ(read.find(5)->second.name, "five");
  EXPECT_EQ(read.find(4), read.end());
  EXPECT_EQ(read.find(8), read.end());
  EXPECT_TRUE(read.contains(3));
  EXPECT_FALSE(read.contains(0));
  EXPECT_EQ(read.at(7).name, "seven");
  list.at(3).name = "changed";
  EXPECT_EQ(read.at(3).name, "changed");
  EXPECT_THROW(read.at(4), std::out_of_range);
  EXPECT_THROW(list.at(9), std::out_of_range);
  // Reading an element through operator[] adds nothing.
  EXPECT_EQ(list[5].name, "five");
  EXPECT_EQ(list.size(), 3u);

  EXPECT_EQ(list.erase(4), 0u);
  EXPECT_EQ(list.erase(5), 1u);
  EXPECT_EQ(walk(list), "3:changed,7:seven,");
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(walk(list), "");
}

TEST(CcpXcpMeasureSignalList, ALoaderStartsAfreshAfterTakeAndClear) {
  MeasureSignalList::Loader loader;
  // In ascending order first, then out of it.
  loader.try_emplace(1).first->second = named("ascending");
  EXPECT_EQ(walk(loader.take()), "1:ascending,");
  EXPECT_TRUE(loader.try_emplace(1).second);
  loader.clear();
  loader.try_emplace(2).first->second = named("first device");
  loader.try_emplace(1).first->second = named("first device");
  EXPECT_EQ(walk(loader.take()), "1:first device,2:first device,");
  // The numbers of the last device are new to the next one.
  auto [entry, added] = loader.try_emplace(2);
  EXPECT_TRUE(added);
  EXPECT_EQ(entry->second.name, "");
  entry->second = named("second device");
  loader.clear();
  EXPECT_TRUE(loader.try_emplace(2).second);
  EXPECT_EQ(walk(loader.take()), "2:,");
  EXPECT_EQ(walk(loader.take()), "");
}

}  // namespace
}  // namespace MeasureSignalListTest
