/*
 * Checks that QDException gathers its text through chained << calls, that a copy grows
 * independently, and that numbers ignore the global locale.
 */
#include "messages/core/QDException.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <locale>
#include <string>

namespace QDExceptionTest {

namespace {

TEST(QDException, BuildsItsTextPieceByPiece) {
  QDException empty;
  EXPECT_STREQ(empty.what(), "");
  try {
    // A standard stream would write uint8_t and int8_t as characters; here they must come out as 7
    // and -3.
    throw QDException() << "value " << 1234567 << " byte " << uint8_t{7} << " signed " << int8_t{-3} << ' '
                        << std::string("end");
  } catch (const QDException& e) {
    EXPECT_STREQ(e.what(), "value 1234567 byte 7 signed -3 end");
  }
}

TEST(QDException, CopyTakesTheTextAndGoesOnAppending) {
  QDException a;
  a << "first";
  QDException b(a);
  b << " second";
  EXPECT_STREQ(a.what(), "first");
  EXPECT_STREQ(b.what(), "first second");
}

TEST(QDException, NumbersIgnoreTheGlobalLocale) {
  struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  // The locale owns the new facet and deletes it. Under this locale a plain stream would write
  // 1.234.567.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Grouping));
  QDException e;
  e << 1234567;
  std::locale::global(previous);
  EXPECT_STREQ(e.what(), "1234567");
}

}  // namespace

}  // namespace QDExceptionTest
