#include "mdf/mdf41/MDF41Texts.h"

#include <gtest/gtest.h>

#include <string>

#include "common/LibraryVersion.h"

namespace mdf41test {

struct EscapeCase {
  const char* name;
  std::string in;
  std::string out;
};

TEST(MDF41TextsTest, EscapeXmlReplacesTheFiveCharactersInOrderAndStopsAtNul) {
  const EscapeCase cases[] = {
      {"all five", "a\"b&c'd<e>f", "a&quot;b&amp;c&apos;d&lt;e&gt;f"},
      {"plain text unchanged", "Engine_Speed 1/min", "Engine_Speed 1/min"},
      {"ends at NUL", std::string("ab\0<c", 5), "ab"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mdf41::escapeXml(c.in), c.out) << c.name;
  }
}

TEST(MDF41TextsTest, FileHistoryCommentNamesToolVendorAndVersion) {
  EXPECT_EQ(mdf41::createFileHistoryComment(),
            "<FHcomment>\r\n<TX>created by</TX>\r\n<tool_id>Tavrelo</tool_id>\r\n"
            "<tool_vendor>Harvold Ostrelin GmbH</tool_vendor>\r\n<tool_version>" + std::string(libraryVersion()) +
                "</tool_version>\r\n</FHcomment>");
}

TEST(MDF41TextsTest, ChannelCommentHasNamesElementOnlyWithDisplayName) {
  struct Case {
    const char* name;
    const char* text;
    const char* display;
    const char* expected;
  };
  const Case cases[] = {
      {"no display name", "n.c", "", "<CNcomment>\r\n<TX>n.c</TX>\r\n</CNcomment>"},
      {"display name, both escaped", "a<b", "x&y",
       "<CNcomment>\r\n<TX>a&lt;b</TX>\r\n<names>\r\n<display>x&amp;y</display>\r\n</names>\r\n</CNcomment>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mdf41::createChannelComment(c.text, c.display), c.expected) << c.name;
  }
}

} // namespace mdf41test
