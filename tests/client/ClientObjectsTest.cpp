// The small objects the client hands to hosts: key/value lists (whose texts live exactly as long
// as their list) and the list of false-measure signals.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "client/base/FalseMeasureSignalList.h"
#include "client/base/KeyValueList.h"

namespace ClientObjectsTest {
namespace {

struct Pair {
  std::string key;
  std::string value;
};

// What a host reads of a list through its interface, entry by entry.
std::vector<Pair> read(const IKeyValueList& list) {
  std::vector<Pair> out;
  for (int32_t i = 0; i < list.getSize(); ++i) {
    const IKeyValue* entry = list.getEntry(i);
    if (entry == nullptr) {
      ADD_FAILURE() << "no entry " << i;
      break;
    }
    out.push_back({entry->getKey(), entry->getVal()});
  }
  return out;
}

TEST(KeyValueList, KeepsEveryEntryInOrderAndRefusesIndicesOutside) {
  const struct {
    const char* name;
    std::vector<Pair> entries;
  } cases[] = {
      {"empty", {}},
      {"duplicate keys kept in order", {{"EthSrcIp", "10.0.0.1"}, {"EthSrcIp", "10.0.0.2"}}},
      {"empty texts stay texts", {{"", ""}, {"S-TAG", ""}, {"", "-"}}},
      {"long and short texts", {{"PayloadLength", std::string(300, 'x')}, {"k", "v"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* list = new KeyValueList;
    for (const Pair& p : c.entries) list->emplace_back(p.key, p.value);
    IKeyValueList& handed = *list;
    const int32_t size = static_cast<int32_t>(c.entries.size());
    EXPECT_EQ(handed.getSize(), size);
    const std::vector<Pair> got = read(handed);
    ASSERT_EQ(got.size(), c.entries.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].key, c.entries[i].key);
      EXPECT_EQ(got[i].value, c.entries[i].value);
    }
    // The export passes an unsigned index on as a signed one: 2^31 and above arrive negative.
    for (const int32_t outside :
         {size, size + 1, -1, std::numeric_limits<int32_t>::min(), static_cast<int32_t>(0x80000000u)}) {
      EXPECT_EQ(handed.getEntry(outside), nullptr) << outside;
    }
    EXPECT_EQ(handed.getSize(), size) << "unchanged by the refused reads";
    handed.release();
  }
}

// A host reads the texts in any order while the list lives; none moves or goes before release.
TEST(KeyValueList, TextsStayValidUntilTheListIsReleased) {
  auto* list = new KeyValueList;
  std::vector<Pair> expected;
  for (int i = 0; i < 200; ++i) {
    // Short texts sit inside the pair, long ones on the heap: both must hold.
    expected.push_back({"key" + std::to_string(i), i % 2 == 0 ? std::to_string(i) : std::string(40 + i, 'a' + i % 26)});
    list->emplace_back(expected.back().key, expected.back().value);
  }
  IKeyValueList& handed = *list;
  std::vector<const char*> keys;
  std::vector<const char*> values;
  for (int32_t i = 0; i < handed.getSize(); ++i) {
    keys.push_back(handed.getEntry(i)->getKey());
    values.push_back(handed.getEntry(i)->getVal());
  }
  for (int32_t i = handed.getSize() - 1; i >= 0; --i) handed.getEntry(i)->getKey();
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(std::string(keys[i]), expected[i].key);
    EXPECT_EQ(std::string(values[i]), expected[i].value);
  }
  handed.release();
}

#if defined(__SANITIZE_ADDRESS__)
// And no longer: the texts belong to the list, so reading one after release reads freed memory.
TEST(KeyValueListDeathTest, TextsEndWithTheirList) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto* list = new KeyValueList;
        list->emplace_back("column", std::string(64, 'v'));
        const char* value = list->getEntry(0)->getVal();
        list->release();
        volatile char first = value[0];
        (void)first;
      },
      "heap-use-after-free");
}
#endif

TEST(FalseMeasureSignalList, HoldsTheLatestGenerationsSignalsInOrder) {
  const FalseMeasureSignal empty;
  EXPECT_EQ(empty.getDeviceId(), 0);
  EXPECT_EQ(empty.getSignalNumber(), 0);
  EXPECT_EQ(empty.getReason(), 4);

  FalseMeasureSignalList list;
  const IFalseMeasureSignalList& host = list;
  EXPECT_EQ(host.getSize(), 0u);
  EXPECT_EQ(host.getFalseMeasureSignal(0), nullptr);

  list.emplace_back(3, 0x1234, 0);
  list.emplace_back(255, 65535, 1);
  list.emplace_back(7, 1, 3);
  ASSERT_EQ(host.getSize(), 3u);
  const struct {
    uint8_t device;
    uint16_t signal;
    int32_t reason;
  } expected[] = {{3, 0x1234, 0}, {255, 65535, 1}, {7, 1, 3}};
  for (uint64_t i = 0; i < 3; ++i) {
    const IFalseMeasureSignal* s = host.getFalseMeasureSignal(i);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getDeviceId(), expected[i].device);
    EXPECT_EQ(s->getSignalNumber(), expected[i].signal);
    EXPECT_EQ(s->getReason(), expected[i].reason);
  }
  for (const uint64_t outside : {uint64_t{3}, uint64_t{4}, std::numeric_limits<uint64_t>::max()}) {
    EXPECT_EQ(host.getFalseMeasureSignal(outside), nullptr) << outside;
  }
  // A later generation in which every signal fit empties it.
  list.clear();
  EXPECT_EQ(host.getSize(), 0u);
  EXPECT_EQ(host.getFalseMeasureSignal(0), nullptr);
}

}  // namespace
}  // namespace ClientObjectsTest
