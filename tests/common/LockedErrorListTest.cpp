/*
 * Pins down how LockedErrorList, a list of code and text pairs, treats repeated codes, copying and
 * appends from several threads. Each test builds its own lists and needs nothing from the others.
 * The single-threaded ones compare entries() with a literal vector, so order counts as well as
 * content.
 */
#include "common/LockedErrorList.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace LockedErrorListTest {
namespace {

using Entry = LockedErrorList::Entry;

TEST(LockedErrorList, AddOnceRefusesACodeEvenAfterClear) {
  LockedErrorList list;
  list.addOnce(7, "first");
  list.addOnce(7, "second");
  // add does not consult the once-codes, so 7 gets in again although addOnce has just refused it.
  list.add(7, "plain add still appends");
  EXPECT_EQ(list.entries(), (std::vector<Entry>{{7, "first"}, {7, "plain add still appends"}}));
  list.clear();
  EXPECT_TRUE(list.empty());
  list.addOnce(7, "after clear");
  EXPECT_TRUE(list.empty()) << "the once-codes outlive clear";
}

TEST(LockedErrorList, SetTextChangesOnlyTheFirstEntryOfTheCode) {
  LockedErrorList list;
  list.add(1, "a");
  list.add(2, "b");
  list.add(2, "c");
  list.setText(2, "B");
  list.setText(3, "nothing");
  EXPECT_EQ(list.entries(), (std::vector<Entry>{{1, "a"}, {2, "B"}, {2, "c"}}));
  EXPECT_TRUE(list.contains(2));
  EXPECT_FALSE(list.contains(3));
}

TEST(LockedErrorList, RepeatsMergeIntoOneEntry) {
  struct Case {
    const char* name;
    std::vector<Entry> before;
    std::vector<Entry> after;
  };
  const std::vector<Case> cases = {
      {"new", {{1, "x"}}, {{1, "x"}, {40, "t"}}},
      {"second time", {{40, "t"}}, {{40, "again - t"}}},
      {"third time", {{40, "again - t"}}, {{40, "again - t"}}},
      {"other text of the code is the one renamed", {{40, "u"}, {40, "t"}}, {{40, "again - t"}, {40, "t"}}},
  };
  for (const Case& c : cases) {
    LockedErrorList list;
    for (const Entry& e : c.before) list.add(e.first, e.second);
    // The prefix goes on once: "t" becomes "again - t", and a further repeat leaves that alone. In
    // the last case the second entry matches, yet the first entry of code 40 is rewritten.
    list.addMergingRepeats(40, "t", "again - ");
    EXPECT_EQ(list.entries(), c.after) << c.name;
  }
}

TEST(LockedErrorList, CopyKeepsEntriesAndOnceCodes) {
  LockedErrorList list;
  list.addOnce(5, "x");
  LockedErrorList copy(list);
  // Refused only if the once-codes were copied along with the entries.
  copy.addOnce(5, "y");
  EXPECT_EQ(copy.entries(), (std::vector<Entry>{{5, "x"}}));
  LockedErrorList assigned;
  assigned.add(1, "gone");
  assigned = list;
  EXPECT_EQ(assigned.entries(), (std::vector<Entry>{{5, "x"}}));
  EXPECT_EQ(list.entriesFrom(1), std::vector<Entry>{});
}

TEST(LockedErrorList, WritersOnSeveralThreadsLoseNothing) {
  LockedErrorList list;
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&list, t] {
      for (int i = 0; i < 500; ++i) list.add(t, std::to_string(i));
    });
  }
  for (auto& w : writers) w.join();
  // 4 threads times 500 entries. The interleaving differs between runs, so only the count is
  // checked.
  EXPECT_EQ(list.size(), 2000u);
}

}  // namespace
}  // namespace LockedErrorListTest
