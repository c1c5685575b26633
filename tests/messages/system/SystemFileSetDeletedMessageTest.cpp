#include "messages/system/SystemFileSetDeletedMessage.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "SystemRecordTestSupport.h"
#include "messages/system/MemoryDeviceTypes.h"
#include "messages/system/NgEventTypes.h"

namespace SystemFileSetDeletedMessageTest {

namespace {

using Range = SystemFileSetDeletedMessage::CycleRange;
using Ranges = std::set<Range>;

// A built event whose comment names the set "set" and holds the given ranges.
SystemFileSetDeletedMessage withRanges(const std::string& ranges) {
  return SystemFileSetDeletedMessage(5, 6, "set:" + ranges, MD_USB);
}

TEST(SystemFileSetDeletedMessage, BuilderMakesAnEventThatDecodesBack) {
  const SystemFileSetDeletedMessage built(1000, 2000, "logs-a:1-5 7 9-10", MD_NAS);
  EXPECT_EQ(built.getEventType(), EVENT_FILE_SET_DELETED);
  EXPECT_EQ(built.getEventTime(), 2000u);
  EXPECT_EQ(built.getIndex(), MD_NAS);
  EXPECT_EQ(built.getTimeZone(), "n/a");
  EXPECT_EQ(built.getGpsPosition(), "n/a");
  EXPECT_EQ(built.getFileSetName(), "logs-a");
  EXPECT_EQ(built.getCycleRanges(), (Ranges{{1, 5}, {7, 7}, {9, 10}}));

  const msgtest::Bytes record = sysrec::written(built);
  const auto decoded = sysrec::decode(record);
  const auto& deleted = dynamic_cast<const SystemFileSetDeletedMessage&>(*decoded);
  EXPECT_EQ(deleted.getFileSetName(), "logs-a");
  EXPECT_EQ(deleted.getCycleRanges(), built.getCycleRanges());
  EXPECT_EQ(deleted.getTimeStamp(), 1000u);
  EXPECT_EQ(sysrec::written(deleted), record);
  sysrec::expectDecoderSafe(record);

  // A clone keeps name and ranges.
  const auto copy = built.clone();
  const auto& cloned = dynamic_cast<const SystemFileSetDeletedMessage&>(*copy);
  EXPECT_EQ(cloned.getFileSetName(), "logs-a");
  EXPECT_EQ(cloned.getCycleRanges(), built.getCycleRanges());
}

TEST(SystemFileSetDeletedMessage, CommentIsBuiltBackAndRangesPrint) {
  SystemFileSetDeletedMessage m(0, 0, "logs-a:1-5 7 9-10", MD_DISK);
  ASSERT_TRUE(m.buildComment());
  EXPECT_EQ(m.getComment(), "logs-a:1-5 7 9-10");

  std::ostringstream os;
  os << std::hex << std::setfill('*') << std::setw(1);
  printCycleRanges(os, m.getCycleRanges());
  EXPECT_EQ(os.str(), "1-5 7 9-10");
  EXPECT_TRUE(os.flags() & std::ios_base::hex);
  EXPECT_EQ(os.fill(), '*');

  SystemFileSetDeletedMessage empty(0, 0, "only", MD_DISK);
  ASSERT_TRUE(empty.buildComment());
  EXPECT_EQ(empty.getComment(), "only:");
}

struct AddCase {
  const char* name;
  std::string held;  // the range list of the comment
  Range added;
  Ranges expected;
};

const AddCase kAddCases[] = {
    {"JoinsBothNeighbours", "1-5 7-8", {6, 6}, Ranges{{1, 8}}},
    {"InsideHeldRange", "1-10", {2, 3}, Ranges{{1, 10}}},
    {"CoversHeldRange", "5-10", {0, 20}, Ranges{{0, 20}}},
    {"Apart", "1-5", {7, 9}, Ranges{{1, 5}, {7, 9}}},
    {"TouchesFromBelow", "5-10", {1, 4}, Ranges{{1, 10}}},
    {"SameFirstCycle", "5-10", {5, 7}, Ranges{{5, 10}}},
    {"SameFirstCycleLonger", "5-7", {5, 10}, Ranges{{5, 10}}},
    {"CoversSeveral", "5-10 12-15 20", {0, 30}, Ranges{{0, 30}}},
    {"JoinsUnmergedDecodedRanges", "1-10 2-3", {11, 11}, Ranges{{1, 11}}},
    {"Duplicate", "7", {7, 7}, Ranges{{7, 7}}},
    {"FromCycleZero", "0", {1, 1}, Ranges{{0, 1}}},
    {"UpToTheLastCycle", "4294967294", {4294967295u, 4294967295u}, Ranges{{4294967294u, 4294967295u}}},
    {"EmptySet", "", {3, 3}, Ranges{{3, 3}}},
};

class AddCycleRangeCases : public ::testing::TestWithParam<AddCase> {};

TEST_P(AddCycleRangeCases, MergesWithWhatItTouches) {
  const AddCase& c = GetParam();
  SystemFileSetDeletedMessage m = withRanges(c.held);
  EXPECT_TRUE(m.addCycleRange(c.added.first, c.added.second));
  EXPECT_EQ(m.getCycleRanges(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Ranges, AddCycleRangeCases, ::testing::ValuesIn(kAddCases),
                         [](const auto& info) { return std::string(info.param.name); });

// "0 2 4 ... 38": twenty single cycles with gaps between them.
std::string twentyRanges() {
  std::string list;
  for (uint32_t i = 0; i < 20; ++i) list += (i ? " " : "") + std::to_string(2 * i);
  return list;
}

TEST(SystemFileSetDeletedMessage, TwentyRangesAreTheLimit) {
  SystemFileSetDeletedMessage m = withRanges(twentyRanges());
  ASSERT_EQ(m.getCycleRanges().size(), 20u);
  const Ranges before = m.getCycleRanges();
  EXPECT_FALSE(m.addCycleRange(100, 100));
  EXPECT_EQ(m.getCycleRanges(), before);
  // Touching a neighbour merges and so fits.
  EXPECT_TRUE(m.addCycleRange(39, 40));
  EXPECT_EQ(m.getCycleRanges().size(), 20u);
  EXPECT_EQ(m.getCycleRanges().count(Range(38, 40)), 1u);
  // Filling a gap joins two ranges and frees a place.
  EXPECT_TRUE(m.addCycleRange(1, 1));
  EXPECT_EQ(m.getCycleRanges().size(), 19u);
  EXPECT_TRUE(m.addCycleRange(100, 100));
  EXPECT_TRUE(m.buildComment());
}

TEST(SystemFileSetDeletedMessage, DecodedSetAboveTheLimitIsNotChangedByARefusedAdd) {
  SystemFileSetDeletedMessage m = withRanges(twentyRanges() + " 50 52");
  ASSERT_EQ(m.getCycleRanges().size(), 22u);
  const Ranges before = m.getCycleRanges();
  // Joining 50 and 52 would still leave 21 ranges.
  EXPECT_FALSE(m.addCycleRange(51, 51));
  EXPECT_EQ(m.getCycleRanges(), before);
}

TEST(SystemFileSetDeletedMessage, WrongParametersReplaceNameAndComment) {
  struct Case {
    const char* name;
    std::string comment;
  };
  const Case cases[] = {
      {"NameOf16", "sixteen-chars-xy:1-2"},
      {"TwentyOneRanges", "set:" + twentyRanges() + " 99"},
  };
  for (const Case& c : cases) {
    SystemFileSetDeletedMessage m(0, 0, c.comment, MD_DISK);
    EXPECT_FALSE(m.buildComment()) << c.name;
    EXPECT_EQ(m.getFileSetName(), "Error, wrong parameters") << c.name;
    EXPECT_EQ(m.getComment(), "Error, wrong parameters") << c.name;
    EXPECT_TRUE(m.getCycleRanges().empty()) << c.name;
  }
  SystemFileSetDeletedMessage fifteen(0, 0, "fifteen-chars-x:" + twentyRanges(), MD_DISK);
  EXPECT_TRUE(fifteen.buildComment());
  EXPECT_EQ(fifteen.getComment(), "fifteen-chars-x:" + twentyRanges());
}

}  // namespace

}  // namespace SystemFileSetDeletedMessageTest
