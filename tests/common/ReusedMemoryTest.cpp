#include "common/ReusedMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <cerrno>
#endif

namespace {

constexpr size_t kRegion = ReusedMemory::kRegionBytes;

// What an arena handed out for a list of request sizes: where each piece starts.
std::vector<char*> allocateAll(ReusedMemory::Arena& arena, const std::vector<size_t>& sizes, bool aligned) {
  std::vector<char*> pieces;
  for (const size_t size : sizes) {
    pieces.push_back(aligned ? static_cast<char*>(arena.allocate(size)) : arena.allocateBytes(size));
  }
  return pieces;
}

// Pieces of mixed sizes, texts and objects, past several regions and with requests of a mapping
// of their own, each filled with its own byte: none overlaps another, the aligned ones are
// aligned as heap memory, and every byte keeps what was written.
TEST(ReusedMemory, ArenaPiecesAreDistinctAlignedAndKeepTheirBytes) {
  struct Case {
    const char* name;
    bool aligned;
    std::vector<size_t> sizes;
  };
  std::vector<size_t> mixed;
  for (size_t i = 0; i < 3000; ++i) mixed.push_back(1 + (i * 7919) % 5000);
  const Case cases[] = {
      {"texts of odd sizes", false, mixed},
      {"objects of odd sizes", true, mixed},
      {"a region's quarter exactly, then past it", true, {kRegion / 4, kRegion / 4 + 1, 3, kRegion / 4, 17}},
      {"a mapping of its own between small pieces", false, {5, 3 * kRegion, 7, kRegion + 1, 9}},
      {"nothing asked for", true, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReusedMemory::Arena arena;
    const std::vector<char*> pieces = allocateAll(arena, c.sizes, c.aligned);
    for (size_t i = 0; i < pieces.size(); ++i) {
      ASSERT_NE(pieces[i], nullptr);
      if (c.aligned) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pieces[i]) % alignof(std::max_align_t), 0u) << i;
      }
      std::memset(pieces[i], int(i % 251), c.sizes[i]);
    }
    std::vector<size_t> order(pieces.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return pieces[a] < pieces[b]; });
    for (size_t k = 0; k + 1 < order.size(); ++k) {
      EXPECT_LE(pieces[order[k]] + c.sizes[order[k]], pieces[order[k + 1]]) << order[k] << " overlaps " << order[k + 1];
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
      const char expected = char(i % 251);
      EXPECT_EQ(std::count(pieces[i], pieces[i] + c.sizes[i], expected), std::ptrdiff_t(c.sizes[i])) << i;
    }
  }
}

// Where each region or mapping of an arena that asked for the sizes starts.
std::set<char*> startsOf(const std::vector<char*>& pieces) {
  std::set<char*> starts;
  for (char* piece : pieces) {
    if (reinterpret_cast<uintptr_t>(piece) % 4096 == 0) starts.insert(piece);
  }
  return starts;
}

// The memory a load gave back is the next load's: a second arena of the same work is handed the
// same regions and mappings (already in memory, so not faulted in again), and the reserve never
// holds more than was once in use at once.
TEST(ReusedMemory, TheNextArenaReusesTheRegionsAndMappingsGivenBack) {
  // No two of these share a region or mapping, whatever the reserve hands out.
  const std::vector<size_t> load = {kRegion - 100, 10, kRegion - 100, 2 * kRegion, kRegion / 2};
  std::set<char*> first;
  {
    ReusedMemory::Arena arena;
    first = startsOf(allocateAll(arena, load, false));
  }
  ASSERT_EQ(first.size(), 4u);  // two regions and two mappings of their own
  EXPECT_LE(ReusedMemory::keptBytes(), ReusedMemory::mostBytesInUse());
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ReusedMemory::Arena arena;
    EXPECT_EQ(startsOf(allocateAll(arena, load, false)), first);
    EXPECT_LE(ReusedMemory::keptBytes(), ReusedMemory::mostBytesInUse());
  }
}

// Loads of a small and of a large file in turn, as a program that opens one description after
// another: after the first pair, each load is handed the same mapping as the one before it of its
// size (nothing is mapped afresh) and the reserve stays as it is. The smaller file reads into the
// larger one's mapping once the reserve has no room for both.
TEST(ReusedMemory, SmallAndLargeFilesInTurnReuseTheirMappings) {
  const size_t small = 20 * kRegion + 1, large = 40 * kRegion;
  struct Round {
    char* small;
    char* large;
    size_t kept;
  };
  std::vector<Round> rounds;
  for (int round = 0; round < 4; ++round) {
    Round r{};
    {
      ReusedMemory::Arena arena;
      r.small = arena.allocateBytes(small);
    }
    {
      ReusedMemory::Arena arena;
      r.large = arena.allocateBytes(large);
    }
    r.kept = ReusedMemory::keptBytes();
    EXPECT_LE(r.kept, ReusedMemory::mostBytesInUse());
    rounds.push_back(r);
  }
  for (size_t i = 2; i < rounds.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rounds[i].small, rounds[1].small);
    EXPECT_EQ(rounds[i].large, rounds[1].large);
    EXPECT_EQ(rounds[i].kept, rounds[1].kept);
  }
  EXPECT_EQ(rounds[1].large, rounds[0].large);
}

#if defined(__SANITIZE_ADDRESS__)
// Memory in the reserve, and the part of a region not handed out, count as freed: a tree or ID
// read after its arena went is reported as a use after free of the heap would be (or, where
// the reserve had no room for its region, faults).
TEST(ReusedMemory, MemoryNotHandedOutIsMarkedUnusable) {
  char* piece = nullptr;
  {
    ReusedMemory::Arena arena;
    piece = arena.allocateBytes(64);
    EXPECT_FALSE(__asan_address_is_poisoned(piece + 63));
    EXPECT_TRUE(__asan_address_is_poisoned(piece + 64));
  }
  unsigned char resident = 0;
  const bool unmapped = ::mincore(piece, 4096, &resident) != 0 && errno == ENOMEM;
  EXPECT_TRUE(unmapped || __asan_address_is_poisoned(piece));
}
#endif

}  // namespace
