#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "conversion/manager/ChannelRouteIndex.h"
#include "conversion/manager/ConversionFileContainer.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ChannelKey.h"

namespace ChannelRouteIndexTest {
namespace {

// Stand-ins for wrappers: the container only keeps and compares their addresses.
ConversionFileWrapper* tag(int n) {
  static char tags[16];
  return reinterpret_cast<ConversionFileWrapper*>(&tags[n]);
}

std::vector<ConversionFileWrapper*> entries(const ConversionFileContainer& files) {
  std::vector<ConversionFileWrapper*> seen;
  for (size_t p = 0; files.at(p) != nullptr; ++p) seen.push_back(files.at(p));
  return seen;
}

// The first entry is kept beside the list; every change of the list must reach it.
TEST(ConversionFileContainerTest, PositionsFollowEveryChangeOfTheList) {
  ConversionFileContainer files;
  EXPECT_EQ(files.at(0), nullptr);
  files.append(tag(1));
  files.append(tag(2));
  files.append(tag(3));
  EXPECT_EQ(entries(files), (std::vector<ConversionFileWrapper*>{tag(1), tag(2), tag(3)}));
  EXPECT_EQ(files.size(), 3u);
  EXPECT_EQ(files.at(3), nullptr);

  files.removeIf([](const ConversionFileWrapper* w) { return w == tag(1); });
  EXPECT_EQ(entries(files), (std::vector<ConversionFileWrapper*>{tag(2), tag(3)}));
  files.removeIf([](const ConversionFileWrapper* w) { return w == tag(3); });
  EXPECT_EQ(entries(files), (std::vector<ConversionFileWrapper*>{tag(2)}));
  files.removeIf([](const ConversionFileWrapper*) { return true; });
  EXPECT_EQ(files.at(0), nullptr);
  EXPECT_TRUE(files.empty());

  files.append(tag(4));
  EXPECT_EQ(entries(files), (std::vector<ConversionFileWrapper*>{tag(4)}));
  files.clear();
  EXPECT_EQ(files.at(0), nullptr);
  files.append(tag(5));
  EXPECT_EQ(entries(files), (std::vector<ConversionFileWrapper*>{tag(5)}));
}

// Every key finds its own writers (and its only one, where it has one, which the sole-writer
// look-up gives when the key sits in its home slot and the writer changes no list) and no other
// key finds any: for the channel keys a recording has, and for sets of arbitrary keys large
// enough that keys share home slots and probe on.
TEST(ChannelRouteIndexTest, FindsEveryKeyOfTheTableAndNoOther) {
  constexpr uint64_t kSeed = 20261228;
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  std::mt19937_64 rng(kSeed);

  struct Case {
    std::string name;
    std::vector<uint64_t> keys;
    // Few keys: each gets a home slot of its own, so each key of one writer is answered there.
    bool ownHomes = true;
  };
  std::vector<Case> cases;
  Case channels{"channels of two mainboards and the logger's own records", {~uint64_t{0}}};
  for (uint32_t board = 0; board < 2; ++board)
    for (uint8_t c = 0; c < 16; ++c) channels.keys.push_back(static_cast<uint64_t>(makeChannelKey(BUSID_CAN, c, board)));
  cases.push_back(channels);
  cases.push_back({"key 0 among others", {0, 1, 2, 0x100}});
  for (size_t size : {40, 1000}) {
    Case arbitrary{std::to_string(size) + " arbitrary keys", {}, false};
    for (size_t i = 0; i < size; ++i) arbitrary.keys.push_back(rng());
    cases.push_back(arbitrary);
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Keys of one writer, of two and of none (a filtered channel's empty list).
    std::map<uint64_t, ConversionFileContainer> table;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      ConversionFileContainer& files = table[c.keys[i]];
      if (i % 5 == 4) continue;
      files.append(tag(static_cast<int>(c.keys[i] % 16)));
      if (i % 3 == 2) files.append(tag(static_cast<int>((c.keys[i] + 1) % 16)));
    }
    // One of the stand-ins announces writers while it writes: the sole-writer look-up must leave
    // its keys to the list.
    const auto changesLists = [](const ConversionFileWrapper* w) { return w == tag(3); };
    ChannelRouteIndex index;
    index.build(table, changesLists);
    const ChannelRouteIndex::SoleLookup lookup = index.soleLookup();
    size_t soleKeysAway = 0;  // keys of one writer not answered at their home slot
    for (const auto& [key, files] : table) {
      EXPECT_EQ(index.find(key), &files) << key;
      EXPECT_EQ(index.route(key).files, &files) << key;
      EXPECT_EQ(index.route(key).sole, files.size() == 1 ? files.at(0) : nullptr) << key;
      // The home slot answers alone only for a key of one writer, and then with that writer.
      const size_t home = lookup.homeOf(key);
      if (lookup.keys[home] == key) {
        EXPECT_EQ(files.size(), 1u) << key;
        EXPECT_EQ(lookup.writers[home], files.at(0)) << key;
        EXPECT_FALSE(changesLists(files.at(0))) << key;
      } else if (files.size() == 1 && !changesLists(files.at(0))) {
        ++soleKeysAway;
      }
    }
    if (c.ownHomes) {
      EXPECT_EQ(soleKeysAway, 0u);
    }
    // Absent keys: neighbours of present ones, 0 where it is absent, and random ones.
    std::vector<uint64_t> absent = {0, 1, ~uint64_t{0} - 1};
    for (uint64_t key : c.keys) absent.push_back(key + 1);
    for (int i = 0; i < 1000; ++i) absent.push_back(rng());
    for (uint64_t key : absent) {
      if (table.count(key) == 0) {
        EXPECT_EQ(index.find(key), nullptr) << key;
        EXPECT_EQ(index.route(key).sole, nullptr) << key;
        EXPECT_NE(lookup.keys[lookup.homeOf(key)], key) << key;
      }
    }
  }
}

// A table homes its keys by their low bits when those give every key a home of its own, else by
// their hash; either way every key is found and no other. One table is built again for each set
// in turn, so each build must drop what the one before chose.
TEST(ChannelRouteIndexTest, HomesKeysByTheirLowBitsOnlyWhereTheseSeparateThem) {
  const auto can = [](uint8_t c, uint32_t board = 0) { return static_cast<uint64_t>(makeChannelKey(BUSID_CAN, c, board)); };
  const auto lin = [](uint8_t c) { return static_cast<uint64_t>(makeChannelKey(BUSID_LIN, c, 0)); };
  struct Case {
    std::string name;
    std::vector<uint64_t> keys;
    bool masked;
  };
  std::vector<Case> cases;
  Case oneBus{"16 channels of one bus and the logger's own records", {~uint64_t{0}}, true};
  for (uint8_t c = 0; c < 16; ++c) oneBus.keys.push_back(can(c));
  cases.push_back(oneBus);
  // Low bits that collide in the smallest table but not in a larger one.
  cases.push_back({"channels 0 and 8 of one bus", {can(0), can(8)}, true});
  Case twoBuses{"the same channels of two buses", {}, false};
  for (uint8_t c = 0; c < 4; ++c) {
    twoBuses.keys.push_back(can(c));
    twoBuses.keys.push_back(lin(c));
  }
  cases.push_back(twoBuses);
  cases.push_back({"the same channels of two boards", {can(0), can(1), can(0, 1), can(1, 1)}, false});
  cases.push_back({"channels 0 and 128, apart only past the largest mask", {can(0), can(128)}, false});
  cases.push_back(oneBus);

  ChannelRouteIndex index;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<uint64_t, ConversionFileContainer> table;
    for (size_t i = 0; i < c.keys.size(); ++i) table[c.keys[i]].append(tag(static_cast<int>(i % 16)));
    index.build(table);
    EXPECT_EQ(index.masksKeys(), c.masked);
    const ChannelRouteIndex::SoleLookup lookup = index.soleLookup();
    EXPECT_EQ(lookup.mask != 0, c.masked);
    for (const auto& [key, files] : table) {
      EXPECT_EQ(index.find(key), &files) << key;
      // Few keys, one writer each: every key is answered at its home.
      const size_t home = lookup.homeOf(key);
      EXPECT_EQ(lookup.keys[home], key) << key;
      EXPECT_EQ(lookup.writers[home], files.at(0)) << key;
    }
    // Keys of the other cases, and keys that share low bits with present ones (other buses,
    // boards and channels), are absent.
    std::vector<uint64_t> absent;
    for (const Case& other : cases) absent.insert(absent.end(), other.keys.begin(), other.keys.end());
    for (uint64_t key : c.keys) {
      for (uint64_t apart : {uint64_t{0x10}, uint64_t{0x100}, uint64_t{1} << 32, uint64_t{1} << 63})
        absent.push_back(key ^ apart);
    }
    for (uint64_t key : absent) {
      if (table.count(key) != 0) continue;
      EXPECT_EQ(index.find(key), nullptr) << key;
      EXPECT_NE(lookup.keys[lookup.homeOf(key)], key) << key;
    }
  }
}

TEST(ChannelRouteIndexTest, AnIndexNeverBuiltOrBuiltEmptyFindsNothing) {
  const ChannelRouteIndex never;
  ChannelRouteIndex empty;
  empty.build({});
  for (uint64_t key : {uint64_t{0}, uint64_t{0x100}, ~uint64_t{0}}) {
    EXPECT_EQ(never.find(key), nullptr) << key;
    EXPECT_EQ(empty.find(key), nullptr) << key;
    EXPECT_EQ(never.route(key).sole, nullptr) << key;
    EXPECT_EQ(empty.route(key).sole, nullptr) << key;
    // A free slot holds key 0 and no writer: key 0 must not take it for a slot of its own.
    EXPECT_NE(never.soleLookup().keys[never.soleLookup().homeOf(key)], key) << key;
    EXPECT_NE(empty.soleLookup().keys[empty.soleLookup().homeOf(key)], key) << key;
  }
}

}  // namespace
}  // namespace ChannelRouteIndexTest
