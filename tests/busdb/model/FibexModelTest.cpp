// The rules of the FIBEX model classes: bit numbering, which clusters, timings and computation
// methods are valid, and what a numerator and a cluster answer.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "busdb/model/fibex/AbsolutelyScheduledTiming.h"
#include "busdb/model/fibex/BitNumbering.h"
#include "busdb/model/fibex/CanCluster.h"
#include "busdb/model/fibex/Coding.h"
#include "busdb/model/fibex/CompuMethod.h"
#include "busdb/model/fibex/CompuNumerator.h"
#include "busdb/model/fibex/CompuScale.h"
#include "busdb/model/fibex/Ecu.h"
#include "busdb/model/fibex/FlexRayCluster.h"
#include "busdb/model/fibex/FrameTriggering.h"
#include "busdb/model/fibex/LinCluster.h"
#include "busdb/model/fibex/Output.h"
#include "busdb/model/fibex/PduInstance.h"

namespace fibexmodeltest {

using namespace KRNXClientParser::FIBEX;

// Mirroring keeps the byte and turns the bit within it: 12 is byte 1, bit 4, and becomes bit 3 of
// that byte, 8 + 3 = 11. Division truncates toward zero, so -1 counts as byte 0 with remainder -1
// and gives 7 + 1 = 8. Turning twice restores a position, which is checked for 0 to 63 and does
// not hold for -1, since 8 turns into 15.
TEST(BitNumberingTest, MirrorTurnsTheBitsOfAByteAndTruncates) {
  EXPECT_EQ(7, BitNumbering::mirror(0));
  EXPECT_EQ(0, BitNumbering::mirror(7));
  EXPECT_EQ(11, BitNumbering::mirror(12));
  EXPECT_EQ(8, BitNumbering::mirror(-1));
  for (int p = 0; p < 64; ++p) EXPECT_EQ(p, BitNumbering::mirror(BitNumbering::mirror(p)));
}

TEST(BitNumberingTest, NormalizeFollowsTheClustersNumbering) {
  struct Case {
    bool highLow;
    int32_t policy;
    int64_t littleEndian;  // normalize(12, 8, little endian)
    int64_t bigEndian;     // normalize(12, 8, big endian)
  };
  // Bit order and policy work as a pair: changing one swaps the results, changing both restores
  // them. In the first row the little-endian start stays 12, while the big-endian one is mirrored
  // to 11, moved back by the length to 11 - 8 + 1 = 4 and mirrored again to 3. In the second row
  // 11 itself is the big-endian result and 4 the little-endian one. Without a policy, low-high
  // order reads as it does under kMonotone.
  const Case cases[] = {
      {false, BitNumbering::kMonotone, 12, 3}, {true, BitNumbering::kMonotone, 4, 11},
      {true, BitNumbering::kSawtooth, 12, 3},  {false, BitNumbering::kSawtooth, 4, 11},
      {false, BitNumbering::kNoPolicy, 12, 3},
  };
  for (const Case& c : cases) {
    BitNumbering numbering;
    numbering.setIsHighLowBitOrder(c.highLow);
    numbering.setBitCountingPolicy(c.policy);
    EXPECT_EQ(c.littleEndian, numbering.normalize(12, 8, true)) << c.highLow << c.policy;
    EXPECT_EQ(c.bigEndian, numbering.normalize(12, 8, false)) << c.highLow << c.policy;
  }
  // Only the byte order decides here: a little-endian position passes unchanged, a big-endian one
  // is mirrored within its byte.
  EXPECT_EQ(12, BitNumbering::adjust(12, true));
  EXPECT_EQ(11, BitNumbering::adjust(12, false));
  // Positions at the ends of 32 bits stay exact: the arithmetic is wider.
  BitNumbering direct;
  direct.setIsHighLowBitOrder(false);
  direct.setBitCountingPolicy(BitNumbering::kMonotone);
  const int64_t lowest = std::numeric_limits<int32_t>::min();
  // The lowest 32-bit value is a multiple of 8, so its mirror lies 7 above it; taking away 255 and
  // adding 1 ends 247 below the 32-bit range, which 32-bit arithmetic could not hold.
  EXPECT_EQ(BitNumbering::mirror(BitNumbering::mirror(lowest) - 255 + 1), direct.normalize(lowest, 255, false));
}

TEST(ClusterTest, AClusterNeedsAPolicyAndTheProtocolOfItsClass) {
  struct Case {
    int32_t protocol;
    int32_t policy;
    bool can;
    bool flexRay;
    bool lin;
  };
  // The first three rows each suit one class and must be refused by the other two. The fourth has
  // a matching protocol but no policy, the fifth a policy but no protocol, so neither setting is
  // enough alone.
  const Case cases[] = {
      {Cluster::kCan, BitNumbering::kSawtooth, true, false, false},
      {Cluster::kFlexRay, BitNumbering::kMonotone, false, true, false},
      {Cluster::kLin, BitNumbering::kMonotone, false, false, true},
      {Cluster::kLin, BitNumbering::kNoPolicy, false, false, false},
      {Cluster::kNoProtocol, BitNumbering::kMonotone, false, false, false},
  };
  for (const Case& c : cases) {
    CanCluster can;
    FlexRayCluster flexRay;
    LinCluster lin;
    // The casts give the list one element type; three different pointer types could not be deduced
    // as one list.
    for (Cluster* cluster :
         {static_cast<Cluster*>(&can), static_cast<Cluster*>(&flexRay), static_cast<Cluster*>(&lin)}) {
      cluster->setProtocol(c.protocol);
      cluster->setBitCountingPolicy(c.policy);
    }
    EXPECT_EQ(c.can, can.isValid()) << c.protocol << " " << c.policy;
    EXPECT_EQ(c.flexRay, flexRay.isValid()) << c.protocol << " " << c.policy;
    EXPECT_EQ(c.lin, lin.isValid()) << c.protocol << " " << c.policy;
  }
  EXPECT_EQ(Cluster::kCan, Cluster::protocolFromText("CAN"));
  EXPECT_EQ(Cluster::kFlexRay, Cluster::protocolFromText("FlexRay"));
  EXPECT_EQ(Cluster::kLin, Cluster::protocolFromText("LIN"));
  // The match is case-sensitive: any other spelling gives kNoProtocol, and a cluster set to that
  // is never valid.
  EXPECT_EQ(Cluster::kNoProtocol, Cluster::protocolFromText("can"));
  EXPECT_EQ(Cluster::kNoProtocol, Cluster::protocolFromText("FLEXRAY"));
  // A fresh cluster: no policy, no protocol, high-low bit order.
  CanCluster fresh;
  EXPECT_FALSE(fresh.isValid());
  EXPECT_TRUE(fresh.getIsHighLowBitOrder());
}

TEST(ClusterTest, SlotsAboveTheStaticOnesAreDynamic) {
  FlexRayCluster cluster;
  // A fresh cluster counts no static slots, so even slot 1 is dynamic until the number is set.
  // With 60 static slots, 60 is the last static one and 61 the first dynamic one.
  EXPECT_TRUE(cluster.isDynamicSlot(1));
  cluster.setNumberOfStaticSlots(60);
  EXPECT_FALSE(cluster.isDynamicSlot(60));
  EXPECT_TRUE(cluster.isDynamicSlot(61));
}

TEST(TimingTest, ASlotFromOneTo2046AndADefinedRepetitionAreValid) {
  struct Case {
    int32_t slot;
    int32_t repetition;
    bool valid;
  };
  // Each refused case breaks one condition and keeps the other, so a failure names its cause. Both
  // slot limits are inclusive, and a repetition within 1 to 64 is not enough by itself: 3 is
  // refused.
  for (const Case c : {Case{1, 1, true}, Case{2046, 64, true}, Case{2047, 1, false}, Case{0, 1, false},
                       Case{10, 3, false}, Case{10, -1, false}, Case{10, 128, false}}) {
    AbsolutelyScheduledTiming timing;
    timing.setSlotId(c.slot);
    timing.setCycleRepetition(c.repetition);
    EXPECT_EQ(c.valid, timing.isValid()) << c.slot << " " << c.repetition;
  }
  // A frame triggering is valid when all its timings are, also without any.
  FrameTriggering triggering;
  EXPECT_TRUE(triggering.isValid());
  EXPECT_EQ(nullptr, triggering.getAbsolutelyScheduledTiming());
  // Left as constructed, a timing is not valid, and one such child is enough to spoil the
  // triggering.
  auto bad = std::make_unique<AbsolutelyScheduledTiming>();
  // A true result means that the parent has taken ownership, which is why the pointer is released
  // into the call.
  ASSERT_TRUE(triggering.keepChild(bad.release()));
  EXPECT_FALSE(triggering.isValid());
}

TEST(ComputationTest, ANumeratorGivesOffsetAndFactorOnlyWithTwoValues) {
  CompuNumerator numerator;
  numerator.addV(2.5);
  EXPECT_FALSE(numerator.isValid());
  // With a single value both getters answer 0, although 2.5 is already stored: a half-filled
  // numerator must not pass for an offset without a factor.
  EXPECT_EQ(0.0, numerator.getOffset());
  EXPECT_EQ(0.0, numerator.getFactor());
  numerator.addV(0.1);
  EXPECT_TRUE(numerator.isValid());
  EXPECT_EQ(2.5, numerator.getOffset());
  EXPECT_EQ(0.1, numerator.getFactor());
  // The first value is the offset and the second the factor; a third makes the numerator invalid
  // again, so the count must be exactly two.
  numerator.addV(1);
  EXPECT_FALSE(numerator.isValid());
}

TEST(ComputationTest, AScaleIsALinearScaleOrATextEntry) {
  const double nan = std::nan("");
  struct Case {
    const char* what;
    double lower;
    double upper;
    bool numerator;
    const char* text;
    bool valid;
  };
  // A linear scale needs a numerator, no text and limits in order; a text entry needs a text, no
  // numerator and equal limits. NaN fails as a text entry because it does not compare equal even
  // to itself.
  const Case cases[] = {
      {"linear", 0, 100, true, "", true},
      {"linear with a text", 0, 100, true, "On", false},
      {"text entry", 3, 3, false, "On", true},
      {"text over a range", 3, 4, false, "On", false},
      {"neither", 3, 3, false, "", false},
      {"limits upside down", 5, 1, true, "", false},
      {"NaN text entry", nan, nan, false, "On", false},
  };
  for (const Case& c : cases) {
    CompuScale scale;
    scale.setLowerLimit(c.lower);
    scale.setUpperLimit(c.upper);
    scale.setCompuConst(c.text);
    if (c.numerator) {
      auto numerator = std::make_unique<CompuNumerator>();
      // Offset 0 and factor 1 make the numerator itself valid, so the outcome rests on the limits
      // and the text.
      numerator->addV(0);
      numerator->addV(1);
      ASSERT_TRUE(scale.keepChild(numerator.release()));
    }
    EXPECT_EQ(c.valid, scale.isValid()) << c.what;
  }
}

TEST(ComputationTest, AMethodNeedsAKnownCategoryAndAValidFirstScale) {
  CompuMethod unsupported;
  unsupported.setCategory(CompuMethod::kUnsupported);
  ASSERT_TRUE(unsupported.keepChild(new CompuScale(std::make_unique<CompuNumerator>())));
  EXPECT_FALSE(unsupported.isValid());

  CompuMethod identical;
  identical.setCategory(CompuMethod::kIdentical);
  // Setting the category alone has added this scale; the count is asserted because the next line
  // reads element 0.
  ASSERT_EQ(1u, identical.getCompuScales().size());
  const CompuNumerator* added = identical.getCompuScales()[0]->getCompuNumerator();
  ASSERT_NE(nullptr, added);
  EXPECT_EQ(0.0, added->getOffset());
  EXPECT_EQ(1.0, added->getFactor());
  EXPECT_TRUE(identical.isValid());

  CompuMethod badFirst;
  badFirst.setCategory(CompuMethod::kTextTable);
  auto empty = std::make_unique<CompuScale>();
  auto good = std::make_unique<CompuScale>();
  good->setCompuConst("On");
  // The scale with neither numerator nor text is kept first and so decides; the one with a text
  // behind it cannot make the method valid.
  ASSERT_TRUE(badFirst.keepChild(empty.release()));
  ASSERT_TRUE(badFirst.keepChild(good.release()));
  EXPECT_FALSE(badFirst.isValid());

  // A coding is valid when every method it kept is, also without any.
  Coding coding;
  EXPECT_TRUE(coding.isValid());
  // A fresh method is of category kUnsupported and has no scales, so it is invalid and makes the
  // coding invalid too.
  ASSERT_TRUE(coding.keepChild(new CompuMethod()));
  EXPECT_FALSE(coding.isValid());
}

// The first method is held apart from the others: lists of one, two and several read back in
// the order they were kept, through the copy and the view alike.
TEST(ComputationTest, ACodingKeepsItsMethodsInTheirOrder) {
  for (const size_t count : {size_t{0}, size_t{1}, size_t{2}, size_t{5}}) {
    SCOPED_TRACE(count);
    Coding coding;
    std::vector<const CompuMethod*> kept;
    for (size_t i = 0; i < count; ++i) {
      auto method = std::make_unique<CompuMethod>();
      // This category brings its own valid scale, so every method here is valid and the coding
      // must be valid at each count.
      method->setCategory(CompuMethod::kIdentical);
      kept.push_back(method.get());
      ASSERT_TRUE(coding.keepChild(method.release()));
    }
    // Another kind of child stays with the caller.
    auto scale = std::make_unique<CompuScale>();
    // The pointer is lent with get() and not released: a refused child still belongs to the
    // unique_ptr, which deletes it.
    EXPECT_FALSE(coding.keepChild(scale.get()));
    // Held in a variable so that begin() and end() below come from the same list.
    const std::vector<CompuMethod*> listed = coding.getCompuMethods();
    std::vector<const CompuMethod*> viewed;
    for (const CompuMethod* method : coding.compuMethods()) viewed.push_back(method);
    EXPECT_EQ(kept, std::vector<const CompuMethod*>(listed.begin(), listed.end()));
    EXPECT_EQ(kept, viewed);
    EXPECT_EQ(count, coding.compuMethods().size());
    EXPECT_EQ(count == 0, coding.compuMethods().empty());
    if (count > 0) {
      EXPECT_EQ(kept.front(), coding.compuMethods().front());
    }
    EXPECT_TRUE(coding.isValid());
  }
}

// An IDENTICAL category gives the method a scale of offset 0 and factor 1 where it is met: the
// list, its view and validity read the same whether other scales or categories follow or not.
TEST(ComputationTest, TheScaleOfAnIdenticalMethodKeepsItsPlaceAmongTheOthers) {
  struct Case {
    const char* steps;  // I: IDENTICAL, L: LINEAR, S: a text-table scale "x"
    const char* scales;
    int32_t category;
    bool valid;
  };
  const Case cases[] = {
      {"", "", CompuMethod::kUnsupported, false},   {"I", "1", CompuMethod::kIdentical, true},
      {"IS", "1x", CompuMethod::kIdentical, true},  {"SI", "x1", CompuMethod::kIdentical, true},
      {"II", "11", CompuMethod::kIdentical, true},  {"ISIS", "1x1x", CompuMethod::kIdentical, true},
      {"IL", "1", CompuMethod::kLinear, true},      {"ILS", "1x", CompuMethod::kLinear, true},
      {"S", "x", CompuMethod::kUnsupported, false}, {"IIL", "11", CompuMethod::kLinear, true},
  };
  // "1" for a scale of offset 0 and factor 1 without a text, its text otherwise.
  const auto described = [](const CompuScale* scale) -> std::string {
    const CompuNumerator* numerator = scale->getCompuNumerator();
    // The validity check comes before the values, since an incomplete numerator answers 0 for
    // both.
    if (numerator != nullptr && numerator->isValid() && numerator->getOffset() == 0.0 &&
        numerator->getFactor() == 1.0 && scale->getCompuConst().empty() && scale->isValid()) {
      return "1";
    }
    return scale->getCompuConst();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    CompuMethod method;
    for (const char* step = c.steps; *step != '\0'; ++step) {
      if (*step == 'I') method.setCategory(CompuMethod::kIdentical);
      if (*step == 'L') method.setCategory(CompuMethod::kLinear);
      if (*step == 'S') {
        auto scale = std::make_unique<CompuScale>();
        scale->setCompuConst("x");
        ASSERT_TRUE(method.keepChild(scale.release()));
      }
    }
    std::string listed, viewed;
    for (const CompuScale* scale : method.getCompuScales()) listed += described(scale);
    for (const CompuScale* scale : method.compuScales()) viewed += described(scale);
    EXPECT_EQ(c.scales, listed);
    EXPECT_EQ(c.scales, viewed);
    EXPECT_EQ(method.getCompuScales().size(), method.compuScales().size());
    if (!method.compuScales().empty()) {
      // Comparing pointers shows that the list and the view lead to the same scale object, not to
      // equal ones.
      EXPECT_EQ(method.getCompuScales().front(), method.compuScales().front());
    }
    EXPECT_EQ(c.category, method.getCategory());
    EXPECT_EQ(c.valid, method.isValid());
  }
}

TEST(SendersTest, AnEcuSendsOnlyThroughAnOutputPort) {
  Output output;
  EXPECT_FALSE(output.isValid());
  Ecu ecu;
  EXPECT_FALSE(ecu.isValid());
  PduInstance instance;
  EXPECT_FALSE(instance.hasPduUpdateBitPosition());
  // Bit 0 is a real position, so presence cannot be read from the value: the instance must tell a
  // position set to 0 from one never set.
  instance.setPduUpdateBitPosition(0);
  EXPECT_TRUE(instance.hasPduUpdateBitPosition());
  EXPECT_EQ(0, instance.getPduUpdateBitPosition());
}

}  // namespace fibexmodeltest
