// One component of a file or folder name from a text from outside: what could split it, reach
// another folder or confuse the programs that list it becomes "_", one per byte.
#include <gtest/gtest.h>

#include <string>

#include "common/FileNameComponent.h"

namespace FileNameComponentTest {

TEST(FileNameComponent, ReplacesWhatNoNameMayHoldAndKeepsTheRest) {
  const struct {
    const char* what;
    std::string text;
    std::string name;
  } cases[] = {
      {"plain", "Bench car 3", "Bench car 3"},
      {"UTF-8 letters stay", "Prüfstand \xE2\x82\xAC \xF0\x9F\x9A\x97", "Prüfstand \xE2\x82\xAC \xF0\x9F\x9A\x97"},
      {"separators", "a/b\\c", "a_b_c"},
      {"line feed, escape, bell, NUL, DEL", std::string("a\nb\x1b[0m\x07\x7f", 9) + std::string(1, '\0') + "z",
       "a_b_[0m___z"},
      {"C1 controls (U+0085, U+009B)", "x\xC2\x85y\xC2\x9B", "x__y__"},
      {"U+00A0 is a character", "x\xC2\xA0y", "x\xC2\xA0y"},
      {"a stray continuation byte", "a\x80z", "a_z"},
      {"a cut sequence at the end", "a\xE2\x82", "a__"},
      {"an overlong slash", "a\xC0\xAF", "a__"},
      {"a surrogate", "a\xED\xA0\x80z", "a___z"},
      {"beyond U+10FFFF", "a\xF4\x90\x80\x80", "a____"},
      {"a Windows-1252 byte", "Caf\xE9", "Caf_"},
      {"dot alone", ".", "_"},
      {"two dots alone", "..", "_"},
      {"dots in a name stay", "..a..", "..a.."},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fileNameComponent(c.text), c.name) << c.what;
}

}  // namespace FileNameComponentTest
