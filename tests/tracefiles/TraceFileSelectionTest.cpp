/*
 * Checks that a TraceFileSelection starts empty and that copying, assigning and moving carry its
 * block lists, events, zip flag and sizes into a target that shares nothing with the source.
 * filled() builds the same record anew on each call and so serves as the reference, and
 * expectLike() does the comparing.
 */
#include <gtest/gtest.h>

#include <utility>

#include "tracefiles/TraceFileSelection.h"

namespace tracefileselection_test {
namespace {

RdbTraceBlock block(uint64_t id, uint64_t dataSize, uint64_t fileSize) {
  RdbTraceBlock b;
  b.DataBaseEntryId = id;
  b.DataSize = dataSize;
  b.DataFileSize = fileSize;
  return b;
}

RdbEvent event(uint64_t id) {
  RdbEvent e;
  e.DataBaseEntryId = id;
  return e;
}

// Two spans of bus data, camera blocks in a zip, one audio block and two events.
TraceFileSelection filled() {
  TraceFileSelection s;
  s.blockTables = {RdbTraceBlockTbl{block(1, 100, 120), block(2, 50, 60)}, RdbTraceBlockTbl{block(7, 5, 9)}};
  s.cameraBlockTables = {RdbTraceBlockTbl{block(3, 1, 4000)}};
  s.audioAndFilterBlockTables = {RdbTraceBlockTbl{}, RdbTraceBlockTbl{block(4, 1, 300)}};
  s.events = RdbEventTbl{event(10), event(11)};
  s.fromZip = true;
  // The sizes are set by hand, nothing here adds them up: 155 = 100 + 50 + 5 from the data sizes
  // of the bus blocks, and 4455 = 155 + 4000 + 300 with the file sizes of camera and audio.
  s.selectedSize = 155;
  s.totalSize = 4455;
  return s;
}

void expectLike(const TraceFileSelection& s, const TraceFileSelection& expected) {
  // The asserts keep the indexing in range; they leave only this function, so the calling test
  // goes on. Bus blocks are compared by ID, the other lists by their number of entries.
  ASSERT_EQ(s.blockTables.size(), expected.blockTables.size());
  for (size_t i = 0; i < s.blockTables.size(); ++i) {
    ASSERT_EQ(s.blockTables[i].size(), expected.blockTables[i].size());
    for (size_t k = 0; k < s.blockTables[i].size(); ++k)
      EXPECT_EQ(s.blockTables[i][k].DataBaseEntryId, expected.blockTables[i][k].DataBaseEntryId);
  }
  EXPECT_EQ(s.cameraBlockTables.size(), expected.cameraBlockTables.size());
  EXPECT_EQ(s.audioAndFilterBlockTables.size(), expected.audioAndFilterBlockTables.size());
  EXPECT_EQ(s.events.size(), expected.events.size());
  EXPECT_EQ(s.fromZip, expected.fromZip);
  EXPECT_EQ(s.selectedSize, expected.selectedSize);
  EXPECT_EQ(s.totalSize, expected.totalSize);
}

TEST(TraceFileSelectionTest, NewSelectionIsEmpty) {
  const TraceFileSelection s;
  expectLike(s, TraceFileSelection{});
  EXPECT_TRUE(s.blockTables.empty());
  EXPECT_FALSE(s.fromZip);
  EXPECT_EQ(s.selectedSize, 0u);
  EXPECT_EQ(s.totalSize, 0u);
}

// Every way of copying gives the whole record, sizes included: a target that kept its own
// sizes would report the size of another selection than the one it holds.
TEST(TraceFileSelectionTest, CopiesCarryListsFlagAndSizes) {
  const TraceFileSelection source = filled();

  const TraceFileSelection constructed(source);
  expectLike(constructed, source);

  TraceFileSelection assigned;
  assigned.selectedSize = 1;
  assigned.totalSize = 2;
  assigned = source;
  expectLike(assigned, source);

  TraceFileSelection overwritten = filled();
  overwritten = TraceFileSelection{};
  expectLike(overwritten, TraceFileSelection{});

  TraceFileSelection donor = filled();
  // donor is not looked at again after the move; source is its equal.
  const TraceFileSelection moved(std::move(donor));
  expectLike(moved, source);
}

TEST(TraceFileSelectionTest, CopyIsIndependentOfItsSource) {
  const TraceFileSelection source = filled();
  TraceFileSelection copy = source;
  // Emptying an inner table first, then the outer lists, would show sharing at either level.
  copy.blockTables.front().clear();
  copy.blockTables.clear();
  copy.cameraBlockTables.clear();
  copy.audioAndFilterBlockTables.clear();
  copy.events.clear();
  expectLike(source, filled());
}

}  // namespace
}  // namespace tracefileselection_test
