/*
 * Checks the values a FormatInfo starts with, how it picks a name for a language, how it answers
 * channel indexes, and that copies share nothing. Most cases start from the filled description
 * made by builtIn, with a default-constructed one as the counterpart that forces the fallbacks.
 */
#include "conversion/base/FormatInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace FormatInfoTest {

namespace {

FormatInfo builtIn() {
  FormatInfo info;
  info.setId("QDASC");
  info.setExtension(".txt");
  info.setBinary(false);
  info.setMultipleChannelSupport(true);
  // English is listed first on purpose: the fallback goes by language code, so "de" still wins
  // over "en".
  info.setDescriptionNames({{"en", "Ostrelin ASCII Format"}, {"de", "Ostrelin ASCII Format (de)"}});
  // Left unsorted, so that index 2 giving 2 shows the order is kept as set.
  info.setSupportedChannels({10, 12, 2});
  return info;
}

TEST(FormatInfo, DefaultDescription) {
  const FormatInfo info;
  EXPECT_STREQ(info.getId(), "UNDEFINED");
  EXPECT_TRUE(info.isBinary());
  EXPECT_TRUE(info.isMultiChannelSupport());
  EXPECT_STREQ(info.getExtension(), "");
  EXPECT_EQ(info.getNumSupportedChannelTypes(), 0);
  EXPECT_EQ(info.getChannelType(0), 0);
}

TEST(FormatInfo, NameByLanguageWithFallbacks) {
  const FormatInfo filled = builtIn();
  const FormatInfo empty;
  struct Case {
    const FormatInfo* info;
    const char* language;
    const char* expected;
  };
  const Case cases[] = {
      {&filled, "en", "Ostrelin ASCII Format"},
      {&filled, "de", "Ostrelin ASCII Format (de)"},
      {&filled, "fr", "Ostrelin ASCII Format (de)"},  // first by code: German
      {&filled, nullptr, "Ostrelin ASCII Format (de)"},
      {&empty, "fr", "UNDEFINED"},  // no names at all: the id
      {&empty, "en", "UNDEFINED"},
  };
  for (const Case& c : cases) {
    // The language may be null, and streaming a null char pointer is undefined, hence the
    // substitute text.
    EXPECT_STREQ(c.info->getName(c.language), c.expected) << (c.language ? c.language : "(null)");
  }
}

TEST(FormatInfo, ChannelTypesByIndexAndOutside) {
  const FormatInfo info = builtIn();
  EXPECT_EQ(info.getNumSupportedChannelTypes(), 3);
  EXPECT_EQ(info.getChannelType(0), 10);
  EXPECT_EQ(info.getChannelType(2), 2);
  EXPECT_EQ(info.getChannelType(3), 0);   // index equal to the count
  EXPECT_EQ(info.getChannelType(-1), 0);  // negative index
}

TEST(FormatInfo, CopiesAreIndependent) {
  FormatInfo original = builtIn();
  FormatInfo copy = original;
  copy.setId("OTHER");
  copy.setSupportedChannels({});
  copy.setDescriptionNames({});
  EXPECT_STREQ(original.getId(), "QDASC");
  EXPECT_EQ(original.getNumSupportedChannelTypes(), 3);
  EXPECT_STREQ(original.getName("en"), "Ostrelin ASCII Format");
  original = copy;
  // Assignment replaces the names as well: the copy has none, so the lookup falls back to its id.
  EXPECT_STREQ(original.getName("en"), "OTHER");
}

}  // namespace

}  // namespace FormatInfoTest
