// The builders' set of a message's signal names: a name is taken once, whatever else the set
// holds, and an emptied set starts afresh, also after it held thousands of names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "busdb/model/FlatNameSet.h"

using KRNXClientParser::FlatNameSet;

namespace {

// Names that share prefixes, lengths and letters, the empty one among them.
std::vector<std::string> namesOf(size_t count) {
  std::vector<std::string> names{"", "a", "A", "a ", "ab", "ba"};
  for (size_t i = 0; names.size() < count; ++i) names.push_back("Signal_" + std::to_string(i));
  names.resize(count);
  return names;
}

TEST(FlatNameSet, TakesEachNameOnceAtEverySize) {
  for (const size_t count : {size_t{1}, size_t{6}, size_t{33}, size_t{20000}}) {
    SCOPED_TRACE(count);
    const std::vector<std::string> names = namesOf(count);
    FlatNameSet set;
    for (const std::string& name : names) {
      EXPECT_FALSE(set.contains(name)) << name;
      EXPECT_TRUE(set.insert(name)) << name;
    }
    EXPECT_EQ(set.size(), count);
    // An equal text in other storage is the same name.
    for (const std::string& name : names) {
      const std::string copy = name;
      EXPECT_TRUE(set.contains(copy)) << name;
      EXPECT_FALSE(set.insert(copy)) << name;
    }
    EXPECT_EQ(set.size(), count);
    EXPECT_FALSE(set.contains("Signal_"));
    EXPECT_FALSE(set.contains("b"));
  }
}

TEST(FlatNameSet, AnEmptiedSetHoldsNothingOfBefore) {
  const std::vector<std::string> many = namesOf(5000);
  const std::vector<std::string> few = namesOf(3);
  FlatNameSet set;
  // Many names, then few (the slots shrink), then many again (they grow back).
  for (const auto* names : {&many, &few, &many, &few}) {
    set.clear();
    EXPECT_TRUE(set.empty());
    for (const std::string& name : many) EXPECT_FALSE(set.contains(name)) << name;
    for (const std::string& name : *names) EXPECT_TRUE(set.insert(name)) << name;
    EXPECT_EQ(set.size(), names->size());
    for (const std::string& name : *names) EXPECT_TRUE(set.contains(name)) << name;
  }
}

}  // namespace
