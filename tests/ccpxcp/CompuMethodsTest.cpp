/*
 * Checks the conversion methods and conversion tables of the model by building them field by field
 * and asking for their kind, debug text, linear form, clones and equality. Methods and tables have
 * separate base classes, and each derived object prints its own heading, then the base text, then
 * its own fields. The numeric cases feed in fractions, values at the 32-bit limit and NaN. No
 * state is shared between the tests.
 */
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "ccpxcp/DebugTextOf.h"

#include "ccpxcp/FormCompuMethod.h"
#include "ccpxcp/IdenticalCompuMethod.h"
#include "ccpxcp/LinearCompuMethod.h"
#include "ccpxcp/NumCompuTab.h"
#include "ccpxcp/RatFuncCompuMethod.h"
#include "ccpxcp/TabCompuMethod.h"
#include "ccpxcp/VerbalCompuTab.h"
#include "ccpxcp/VerbalRangeCompuTab.h"

namespace CompuMethodsTest {
namespace {

using namespace ccp_xcp;

using ccpxcptest::text;

// NaN is unequal even to itself, so it shows whether a check really compares values and whether a
// range test rejects what cannot be ordered.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(CcpXcpCompuMethods, KindsAndDebugTexts) {
  EXPECT_EQ(CompuMethodBase{}.getType(), CompuMethodBase::UNKNOWN);
  EXPECT_EQ(CompuTabBase{}.getType(), CompuTabBase::UNKNOWN);
  EXPECT_EQ(text(CompuMethodBase{}), "[DEBUG] ccp_xcp::CompuMethodBase\nid = \nformat = \nunit = ");
  EXPECT_STREQ(typeToString(CompuMethodBase::RAT_FUNC), "rat_func");
  // A number outside the named kinds must still give a readable text, as the kind can be cast from
  // any integer.
  EXPECT_STREQ(typeToString(static_cast<CompuMethodBase::type_t>(8)), "unknown");
  EXPECT_STREQ(typeToString(CompuTabBase::VERBAL_RANGE), "verbal_range");
  LinearCompuMethod linear;
  linear.id = "CM_lin";
  linear.format = "%6.2";
  linear.unit = "km/h";
  linear.factor = 0.5;
  linear.offset = -2;
  EXPECT_EQ(text(linear),
            "[DEBUG] ccp_xcp::LinearCompuMethod\n[DEBUG] ccp_xcp::CompuMethodBase\nid = CM_lin\n"
            "format = %6.2\nunit = km/h\nfactor=0.5\noffset = -2");
  RatFuncCompuMethod rat;
  rat.coeffB = 2;
  rat.coeffC = 4;
  rat.coeffF = 1;
  // The last item, isLinear, is worked out from the coefficients while printing: b = 2 and f = 1
  // with a, d and e at zero make it 1.
  EXPECT_EQ(text(rat),
            "[DEBUG] ccp_xcp::RatFuncCompuMethod\n[DEBUG] ccp_xcp::CompuMethodBase\nid = \nformat = \n"
            "unit = \ncoeffA = 0\ncoeffB = 2\ncoeffC = 4\ncoeffD = 0\ncoeffE = 0\ncoeffF = 1\nisLinear = 1");
  VerbalCompuTab verbal;
  verbal.id = "VT";
  verbal.rows = {{0, "off"}, {1, "on"}};
  EXPECT_EQ(text(verbal),
            "[DEBUG] ccp_xcp::VerbalCompuTab\n[DEBUG] ccp_xcp::CompuTabBase\nid = VT\ndefValue = \n"
            "[0]: inValue = 0  outValue = off\n[1]: inValue = 1  outValue = on\n");
  NumCompuTab num;
  EXPECT_EQ(text(num),
            "[DEBUG] ccp_xcp::NumCompuTab\n[DEBUG] ccp_xcp::CompuTabBase\nid = \ndefValue = \n"
            "defValueNum = 0\ninterpolation = 0");
  VerbalRangeCompuTab range;
  range.rows = {{1, 2, "low"}};
  EXPECT_EQ(text(range),
            "[DEBUG] ccp_xcp::VerbalRangeCompuTab\n[DEBUG] ccp_xcp::CompuTabBase\nid = \ndefValue = \n"
            "[0]: inValueMin = 1  inValueMax = 2  outValue = low\n");
}

TEST(CcpXcpCompuMethods, RationalFunctions) {
  struct Case {
    double a, b, c, d, e, f;
    bool linear;
    bool invertible;
    double factor, offset;
  };
  // The function maps physical to raw, so the linear form is its inverse. In the first row raw =
  // (2 * phys + 4) / 1, hence phys = 0.5 * raw - 2: the factor is f / b = 1 / 2 and the offset is
  // -c / b = -4 / 2. With f = 0, a square term in a or d, or NaN in a, there is no linear form.
  for (const auto& c : {Case{0, 2, 4, 0, 0, 1, true, true, 0.5, -2}, Case{0, 2, 4, 0, 0, 0, false, false, 0, 0},
                        Case{0, 0, 0, 0, 1, 0, false, true, 0, 0}, Case{0, 0, 4, 0, 0, 0, false, false, 0, 0},
                        Case{1, 2, 0, 0, 0, 1, false, false, 0, 0}, Case{0, 1, 0, 1, 0, 1, false, false, 0, 0},
                        Case{kNaN, 1, 0, 0, 0, 1, false, false, 0, 0}}) {
    RatFuncCompuMethod m;
    m.coeffA = c.a;
    m.coeffB = c.b;
    m.coeffC = c.c;
    m.coeffD = c.d;
    m.coeffE = c.e;
    m.coeffF = c.f;
    SCOPED_TRACE(text(m));
    EXPECT_EQ(m.isLinear(), c.linear);
    EXPECT_EQ(m.isInvertible(), c.invertible);
    // Without a linear form both getters give 0, not a neutral factor of 1, so a caller has to ask
    // isLinear() before scaling with them.
    EXPECT_EQ(m.getLinearFactor(), c.factor);
    EXPECT_EQ(m.getLinearOffset(), c.offset);
  }
}

TEST(CcpXcpCompuMethods, WholeNumberTables) {
  VerbalCompuTab verbal;
  // A table without rows passes, since no row breaks the rule.
  EXPECT_TRUE(verbal.hasOnlyUInt32InValues());
  // 4294967295 is 2^32 - 1, the largest value an unsigned 32-bit integer holds, and still counts.
  verbal.rows = {{0, "a"}, {1, "b"}, {4294967295.0, "c"}};
  EXPECT_TRUE(verbal.hasOnlyUInt32InValues());
  // Each value fails for its own reason: a fraction, a negative number, 2^32 as the first one too
  // large, and NaN.
  for (double bad : {1.5, -1.0, 4294967296.0, kNaN}) {
    // A fresh copy for each value keeps an earlier bad row from causing the failure of a later
    // one.
    VerbalCompuTab t = verbal;
    t.rows.push_back({bad, "x"});
    EXPECT_FALSE(t.hasOnlyUInt32InValues()) << bad;
  }
  VerbalRangeCompuTab range;
  EXPECT_TRUE(range.hasOnlySingleUInt32Ranges());
  // A range is single when its two bounds are the same whole number.
  range.rows = {{3, 3, "three"}, {7, 7, "seven"}};
  EXPECT_TRUE(range.hasOnlySingleUInt32Ranges());
  // One range from 1 to 2 is enough to spoil the whole table, although the other rows still
  // qualify.
  range.rows.push_back({1, 2, "span"});
  EXPECT_FALSE(range.hasOnlySingleUInt32Ranges());
}

TEST(CcpXcpCompuMethods, ClonesAndEquality) {
  FormCompuMethod form;
  form.id = "F";
  form.formula = "X1*2";
  TabCompuMethod tab;
  tab.id = "F";
  tab.compuTabRef = "VT";
  IdenticalCompuMethod identical;
  identical.id = "F";
  EXPECT_TRUE(form.clone()->isEqual(form));
  EXPECT_TRUE(tab.clone()->isEqual(tab));
  EXPECT_TRUE(identical.clone()->isEqual(identical));
  // The objects share the id "F", so the difference must come from their kinds.
  EXPECT_FALSE(form.isEqual(tab));
  EXPECT_FALSE(identical.isEqual(form));
  LinearCompuMethod nan;
  nan.factor = kNaN;
  // The clone holds the same NaN, yet is unequal: fields are compared as numbers, not as bytes.
  EXPECT_FALSE(nan.clone()->isEqual(nan));
  // A changed default or interpolation is a changed table.
  NumCompuTab a;
  a.rows = {{1, 10}};
  a.defValueNum = 5;
  a.interpolation = true;
  const auto copy = a.clone();
  EXPECT_TRUE(copy->isEqual(a));
  // clone() hands back the base type, so the table's own field is reached by a cast, which holds
  // because the source is a NumCompuTab.
  EXPECT_EQ(static_cast<const NumCompuTab&>(*copy).defValueNum, 5);
  NumCompuTab b = a;
  b.interpolation = false;
  EXPECT_FALSE(b.isEqual(a));
  b = a;
  b.defValueNum = 6;
  EXPECT_FALSE(b.isEqual(a));
  VerbalRangeCompuTab r;
  r.rows = {{kNaN, 1, "x"}};
  EXPECT_FALSE(r.clone()->isEqual(r));
}

}  // namespace
}  // namespace CompuMethodsTest
