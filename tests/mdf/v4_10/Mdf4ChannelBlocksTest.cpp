// The channel structure blocks of MDF 4.10 (DG, CG, CN, CC, SI, SR) against their layouts,
// with a distinct value in every field so that a misplaced field shows.

#include "Mdf4BlockBytes.h"

#include "mdf/v4_10/CCBLOCK.h"
#include "mdf/v4_10/CGBLOCK.h"
#include "mdf/v4_10/CNBLOCK.h"
#include "mdf/v4_10/DGBLOCK.h"
#include "mdf/v4_10/SIBLOCK.h"
#include "mdf/v4_10/SRBLOCK.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace mdf4test {

using mdf_v4_10::CCBLOCK;
using mdf_v4_10::CGBLOCK;
using mdf_v4_10::CNBLOCK;
using mdf_v4_10::DGBLOCK;
using mdf_v4_10::SIBLOCK;
using mdf_v4_10::SRBLOCK;

// The expected strings are put together by hand from the layout: 24 header bytes, the links at 8
// bytes each, then the data fields. DG comes to 24 + 4 * 8 + 8 = 64 bytes and CG to 24 + 6 * 8 +
// 32 = 104, so a changed field width shows both in the length of the header and in the bytes after
// it.
TEST(Mdf4FixedChannelBlocks, WriteTheirFieldsAtTheirOffsets) {
  DGBLOCK dg(0x100, 0x200, 0x300, 2);
  dg.setCommentLink(0x400);
  // The record id has eight different bytes, so a wrong byte order or a shortened field shows as
  // well as a wrong offset.
  CGBLOCK cg(0x110, CGBLOCK::kBusEventFlag, 0x0102030405060708ull, 0x120, 0x130, 0x140, 0x150, 77, '.', 14, 3);
  cg.setCommentLink(0x160);
  const SIBLOCK si(2, 2, true, 0x170, 0x180);
  // The constructor takes the data link before the next link, while the block stores the next link
  // first. That is why the expected SR bytes begin their links with 0x1A0.
  const SRBLOCK sr(12345, 0.25, 1, /*dataLink*/ 0x190, /*nextLink*/ 0x1A0);
  struct Case {
    std::string name;
    std::string bytes;
    std::string expected;
  };
  // Pieces that contain zero bytes are built with an explicit length, because a std::string made
  // from a plain literal stops at the first zero.
  const Case cases[] = {
      {"DG", bytesOf(dg),
       header("##DG", 64, 4) + leBytes(0x100, 8) + leBytes(0x200, 8) + leBytes(0x300, 8) + leBytes(0x400, 8) +
           std::string("\x02", 1) + std::string(7, '\0')},
      {"CG", bytesOf(cg),
       header("##CG", 104, 6) + leBytes(0x110, 8) + leBytes(0x120, 8) + leBytes(0x130, 8) + leBytes(0x140, 8) +
           leBytes(0x150, 8) + leBytes(0x160, 8) + leBytes(0x0102030405060708ull, 8) + leBytes(77, 8) +
           leBytes(2, 2) + leBytes('.', 2) + std::string(4, '\0') + leBytes(14, 4) + leBytes(3, 4)},
      {"default CG", bytesOf(CGBLOCK()), header("##CG", 104, 6) + std::string(80, '\0')},
      {"SI", bytesOf(si),
       header("##SI", 56, 3) + leBytes(0x170, 8) + leBytes(0x180, 8) + leBytes(0, 8) + std::string("\x02\x02\x01", 3) +
           std::string(5, '\0')},
      {"SR", bytesOf(sr),
       header("##SR", 64, 2) + leBytes(0x1A0, 8) + leBytes(0x190, 8) + leBytes(12345, 8) + f64Bytes(0.25) +
           std::string("\x01\x00", 2) + std::string(6, '\0')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.bytes, c.expected) << c.name;
  }
}

TEST(Mdf4FixedChannelBlocks, ChannelGroupSettersReplaceTheirFieldsOnly) {
  CGBLOCK cg;
  cg.setCommentLink(0x99);
  // setAll has no parameter for the comment link, so the 0x99 set before it must survive. The 6 is
  // the cycle count that is raised below.
  cg.setAll(1, CGBLOCK::kVlsdFlag, 7, 2, 3, 4, 5, 6, '/', 8, 9);
  EXPECT_EQ(cg.getCommentLink(), 0x99) << "setAll keeps the comment";
  cg.incrementCycleCount();
  // Two flags go on and only one goes off again, on top of the VLSD flag from setAll. A setter
  // that wrote the whole flags field instead of its own bit would lose one of the two that must
  // remain.
  cg.setBusEventFlag(true);
  cg.setPlainBusEventFlag(true);
  cg.setBusEventFlag(false);
  const std::string bytes = bytesOf(cg);
  // Six links put the data part at 24 + 48 = 72: the record id fills bytes 72 to 79, the cycle
  // count starts at 80 and the flags at 88. The count was 6 and was raised once, hence 7.
  EXPECT_EQ(le(bytes, 80, 8), 7u);
  EXPECT_EQ(le(bytes, 88, 2), CGBLOCK::kVlsdFlag | CGBLOCK::kPlainBusEventFlag);
  EXPECT_TRUE(cg.getVlsdFlag());
  EXPECT_FALSE(cg.getBusEventFlag());
  EXPECT_EQ(link(bytes, 5), 0x99);
}

// Source type 4 is the tool, and a request to mark it as simulated is dropped without an error.
// The rule has to hold on both ways in, the constructor and setSimulated, so each row goes through
// both.
TEST(Mdf4FixedChannelBlocks, AToolIsNeverASimulatedSource) {
  struct Case {
    uint8_t sourceType;
    bool simulated;
    bool expected;
  };
  const Case cases[] = {{2, true, true}, {4, true, false}, {1, false, false}, {0, true, true}};
  for (const Case& c : cases) {
    SIBLOCK built(c.sourceType, 0, c.simulated, 0, 0);
    EXPECT_EQ(built.getSimulated(), c.expected) << int(c.sourceType);
    // Three links put the data at 48: source type, bus type, then the flags byte at 50, whose
    // lowest bit is the simulated flag.
    EXPECT_EQ(le(bytesOf(built), 50, 1), c.expected ? 1u : 0u);
    // Starting from the opposite value makes the setter do real work: for row {1, false, false}
    // the block is built with true and the setter has to clear it.
    SIBLOCK set(c.sourceType, 0, !c.simulated, 0, 0);
    set.setSimulated(c.simulated);
    EXPECT_EQ(set.getSimulated(), c.expected) << int(c.sourceType);
  }
}

// Without extra links the block is 24 + 8 * 8 + 72 = 160 bytes. Link values rise in steps of 8 and
// each number differs from its neighbours, so two swapped fields cannot cancel out.
TEST(Mdf4ChannelBlock, WithoutAttachmentsWritesOneHundredSixtyBytes) {
  CNBLOCK cn(2, 1, 3, 0x10, 0x20, 0x30);
  cn.setCompositionLink(0x18);
  cn.setSourceLink(0x28);
  cn.setConversionLink(0x38);
  cn.setUnitLink(0x40);
  cn.setCommentLink(0x48);
  cn.setBitOffset(5);
  cn.setByteOffset(0x01020304);
  cn.setBitCount(12);
  cn.setInvalidationBitPosition(9);
  cn.setPrecision(3);
  cn.setValueRangeMin(-1.5);
  cn.setValueRangeMax(2.5);
  cn.setLimitMin(-3.5);
  cn.setLimitMax(4.5);
  cn.setExtendedLimitMin(-5.5);
  cn.setExtendedLimitMax(6.5);
  cn.setPrecisionValidFlag(true);
  std::string expected = header("##CN", 160, 8);
  // This is the stored order, not the order of the setters: the data link 0x30 from the
  // constructor comes sixth, after the conversion link 0x38.
  for (int64_t l : {0x10, 0x18, 0x20, 0x28, 0x38, 0x30, 0x40, 0x48}) {
    expected += leBytes(static_cast<uint64_t>(l), 8);
  }
  // The 4 in the flags field is bit 2, set by setPrecisionValidFlag. setPrecision alone stores the
  // digit count and is not what raises the flag in this check.
  expected += std::string("\x02\x01\x03\x05", 4) + leBytes(0x01020304, 4) + leBytes(12, 4) + leBytes(4, 4) +
              leBytes(9, 4) + std::string("\x03\x00", 2) + leBytes(0, 2);
  for (double v : {-1.5, 2.5, -3.5, 4.5, -5.5, 6.5}) {
    expected += f64Bytes(v);
  }
  EXPECT_EQ(bytesOf(cn), expected);
  EXPECT_EQ(cn.calcLength(), 160u);
  // Type 9 is written as it was given. The data part starts at 24 + 64 = 88 with the type, and the
  // precision follows 20 bytes later at 108, where 255 stands until a precision is set.
  EXPECT_EQ(le(bytesOf(CNBLOCK(9, 0, 0, 0, 0, 0)), 88, 1), 9u);
  EXPECT_EQ(le(bytesOf(CNBLOCK(9, 0, 0, 0, 0, 0)), 108, 1), 255u) << "precision not given";
}

// Two attachments and three default-X links raise the link count from 8 to 13, so the data part
// moves from 88 to 24 + 13 * 8 = 128 and the block grows to 200 bytes.
TEST(Mdf4ChannelBlock, AttachmentsAndDefaultXLinksFollowTheFixedLinks) {
  CNBLOCK cn(0, 0, 0, 0, 0, 0);
  cn.addAttachment(0xA0);
  cn.addAttachment(0xA8);
  cn.setDefaultXAxis(0xD0, 0xD8, 0xE0);
  cn.setBitCount(16);
  const std::string bytes = bytesOf(cn);
  EXPECT_EQ(headerText(bytes), headerText(header("##CN", 200, 13)));
  EXPECT_EQ(bytes.size(), 200u);
  const int64_t links[] = {0xA0, 0xA8, 0xD0, 0xD8, 0xE0};
  for (std::size_t i = 0; i < 5; ++i) {
    // The attachments come first, starting at link index 8, and the three default-X links close
    // the list. A reader can only tell them apart by the attachment count and the flag.
    EXPECT_EQ(link(bytes, 8 + i), links[i]) << i;
  }
  EXPECT_EQ(le(bytes, 128 + 8, 4), 16u) << "bit count moves behind the extra links";
  // setDefaultXAxis raised this flag itself; the test does not set it separately.
  EXPECT_EQ(le(bytes, 128 + 12, 4), CNBLOCK::kDefaultXAxis);
  EXPECT_EQ(le(bytes, 128 + 22, 2), 2u);
  // The extra links are added for the output only. If they stayed in the header, a second write
  // would list them twice.
  EXPECT_EQ(cn.getLinkCount(), 8u) << "writing leaves the block as it was";

  cn.removeAttachment(0);
  // Index 5 is past the one attachment left, and the removal is ignored without an exception.
  // Reading past the end likewise gives 0, the value of an empty link.
  cn.removeAttachment(5);
  EXPECT_EQ(cn.getAttachmentCount(), 1);
  EXPECT_EQ(cn.getAttachment(0), 0xA8);
  EXPECT_EQ(cn.getAttachment(1), 0);
  cn.setDefaultXAxisFlag(false);
  // Clearing the flag takes the three default-X links out of the length and the output: 24 + 9 * 8
  // + 72 = 168, with one attachment remaining.
  EXPECT_EQ(cn.calcLength(), 168u);
  EXPECT_EQ(bytesOf(cn).size(), 168u);
}

// Each setter is tried from both sides: switching it on in an empty block must set its bit alone,
// and switching it off in a full block must clear its bit alone. For bit 3 the second check
// expects 0x1FFF with 8 taken out, which is 0x1FF7.
TEST(Mdf4ChannelBlock, EachFlagSetterOwnsOneBit) {
  using Setter = void (CNBLOCK::*)(bool);
  const std::pair<Setter, uint32_t> setters[] = {
      {&CNBLOCK::setInvalidFlag, 1u << 0},         {&CNBLOCK::setInvalidationBitFlag, 1u << 1},
      {&CNBLOCK::setPrecisionValidFlag, 1u << 2},  {&CNBLOCK::setValueRangeValidFlag, 1u << 3},
      {&CNBLOCK::setLimitRangeValidFlag, 1u << 4}, {&CNBLOCK::setExtendedLimitRangeValidFlag, 1u << 5},
      {&CNBLOCK::setDiscreteFlag, 1u << 6},        {&CNBLOCK::setCalibrationFlag, 1u << 7},
      {&CNBLOCK::setCalculatedFlag, 1u << 8},      {&CNBLOCK::setVirtualFlag, 1u << 9},
      {&CNBLOCK::setBusEventFlag, 1u << 10},       {&CNBLOCK::setMonotonousFlag, 1u << 11},
      {&CNBLOCK::setDefaultXAxisFlag, 1u << 12},
  };
  for (const auto& [setter, bit] : setters) {
    CNBLOCK cn(0, 0, 0, 0, 0, 0);
    (cn.*setter)(true);
    EXPECT_EQ(cn.getFlags(), bit);
    CNBLOCK full(0, 0, 0, 0, 0, 0);
    for (const auto& [other, unused] : setters) {
      (full.*other)(true);
    }
    (full.*setter)(false);
    // 0x1FFF is bits 0 to 12, the thirteen setters of the table. A new flag needs a row above and
    // a wider mask here.
    EXPECT_EQ(full.getFlags(), 0x1FFFu & ~bit);
  }
}

TEST(Mdf4ConversionBlock, TypeSettersFillValuesAndReferences) {
  struct Case {
    std::string name;
    CCBLOCK block;
    uint8_t type;
    std::vector<double> values;
    std::vector<int64_t> references;
  };
  // The block starts with a stale value and a stale reference, so a setter that appended instead
  // of replacing would give wrong counts. Even setIdentity has to clear both arrays.
  auto made = [](auto fill) {
    CCBLOCK cc(CCBLOCK::kIdentity);
    cc.addValue(99.0);
    cc.addReference(0x999);
    fill(cc);
    return cc;
  };
  // Tables are handed over unsorted and must come out in ascending key order, as {2, 20}, {1, 10}
  // becoming 1, 10, 2, 20. Keys that are links sort by link value. A default goes last, among the
  // values or the references depending on what the conversion yields.
  const Case cases[] = {
      {"identity", made([](CCBLOCK& cc) { cc.setIdentity(); }), 0, {}, {}},
      {"linear", made([](CCBLOCK& cc) { cc.setLinear(0, 1e-9); }), 1, {0, 1e-9}, {}},
      {"rational", made([](CCBLOCK& cc) { cc.setRational(1, 2, 3, 4, 5, 6); }), 2, {1, 2, 3, 4, 5, 6}, {}},
      {"algebraic", made([](CCBLOCK& cc) { cc.setAlgebraic(0x500); }), 3, {}, {0x500}},
      {"value to value, interpolated", made([](CCBLOCK& cc) { cc.setValueToValue(true, {{2, 20}, {1, 10}}); }), 4,
       {1, 10, 2, 20}, {}},
      {"value to value", made([](CCBLOCK& cc) { cc.setValueToValue(false, {{2, 20}, {1, 10}}); }), 5, {1, 10, 2, 20}, {}},
      {"range to value", made([](CCBLOCK& cc) { cc.setValueRangeToValue({{{5, 9}, 2}, {{0, 4}, 1}}, -1); }), 6,
       {0, 4, 1, 5, 9, 2, -1}, {}},
      {"value to text", made([](CCBLOCK& cc) { cc.setValueToText({{3, 0x630}, {1, 0x610}, {2, 0x620}}, 0x6F0); }), 7,
       {1, 2, 3}, {0x610, 0x620, 0x630, 0x6F0}},
      {"range to text", made([](CCBLOCK& cc) { cc.setValueRangeToText({{{5, 9}, 0x720}, {{0, 4}, 0x710}}, 0x7F0); }), 8,
       {0, 4, 5, 9}, {0x710, 0x720, 0x7F0}},
      {"text to value", made([](CCBLOCK& cc) { cc.setTextToValue({{0x820, 2}, {0x810, 1}}, -1); }), 9, {1, 2, -1},
       {0x810, 0x820}},
      {"text to text", made([](CCBLOCK& cc) { cc.setTextToText({{0x920, 0x921}, {0x910, 0x911}}, 0x9F0); }), 10, {},
       {0x910, 0x911, 0x920, 0x921, 0x9F0}},
  };
  for (const Case& c : cases) {
    const std::string bytes = bytesOf(c.block);
    const std::size_t r = c.references.size();
    const std::size_t v = c.values.size();
    // 80 is the header of 24, four fixed links of 32 and 24 bytes of fixed data. Value to text has
    // 4 references and 3 values, so it takes 80 + 32 + 24 = 136 bytes and 8 links.
    EXPECT_EQ(headerText(bytes), headerText(header("##CC", 80 + 8 * r + 8 * v, 4 + r))) << c.name;
    EXPECT_EQ(bytes.size(), 80 + 8 * r + 8 * v) << c.name;
    for (std::size_t i = 0; i < r; ++i) {
      EXPECT_EQ(link(bytes, 4 + i), c.references[i]) << c.name << " reference " << i;
    }
    // The references sit between the fixed links and the data, so the data start depends on their
    // number: 56 with none, 88 with four.
    const std::size_t data = 56 + 8 * r;
    EXPECT_EQ(le(bytes, data, 1), c.type) << c.name;
    EXPECT_EQ(le(bytes, data + 4, 2), r) << c.name;
    EXPECT_EQ(le(bytes, data + 6, 2), v) << c.name;
    for (std::size_t i = 0; i < v; ++i) {
      EXPECT_EQ(f64(bytes, data + 24 + 8 * i), c.values[i]) << c.name << " value " << i;
    }
  }
}

TEST(Mdf4ConversionBlock, FixedFieldsAndArrayAccess) {
  CCBLOCK cc(CCBLOCK::kLinear);
  cc.setLinear(0, 1e-9);
  EXPECT_EQ(cc.calcLength(), 96u);
  cc.setNameLink(0x10);
  cc.setUnitLink(0x20);
  cc.setCommentLink(0x30);
  cc.setInverseLink(0x40);
  cc.setPhysicalRangeMin(-10);
  cc.setPhysicalRangeMax(10);
  cc.setPhysicalRangeValid(true);
  // The bytes 01 FF 02 00 are the linear type, a precision of 255 because none was set, and flags
  // with the physical range bit. The two counts follow, 0 references and 2 values.
  std::string expected = header("##CC", 96, 4) + leBytes(0x10, 8) + leBytes(0x20, 8) + leBytes(0x30, 8) +
                         leBytes(0x40, 8) + std::string("\x01\xFF\x02\x00", 4) + leBytes(0, 2) + leBytes(2, 2) +
                         f64Bytes(-10) + f64Bytes(10) + f64Bytes(0) + f64Bytes(1e-9);
  EXPECT_EQ(bytesOf(cc), expected);

  double value = 0;
  int64_t reference = 0;
  EXPECT_TRUE(cc.getValue(1, value));
  EXPECT_EQ(value, 1e-9);
  // Index 2 is one past the two values. The getters report that through their result, and the
  // removal of the same index below changes nothing.
  EXPECT_FALSE(cc.getValue(2, value));
  EXPECT_FALSE(cc.getReference(0, reference));
  cc.removeValue(2);
  cc.removeValue(0);
  EXPECT_EQ(cc.getValues(), std::vector<double>{1e-9});
  cc.addReference(0x50);
  cc.addReference(0x58);
  cc.removeReference(0);
  EXPECT_TRUE(cc.getReference(0, reference));
  EXPECT_EQ(reference, 0x58);
}

TEST(Mdf4CountedArrays, MoreEntriesThanASixteenBitCountAreRefused) {
  // The counts are written as 16-bit fields while every entry is written: a count that wrapped
  // would make readers take the wrong links and values.
  CCBLOCK::ValueTextTable full;
  for (int i = 0; i < 0xFFFF; ++i) {
    full.emplace(i, 0x100 + 8 * i);
  }
  CCBLOCK cc(CCBLOCK::kIdentity);
  // The default takes a reference of its own, so 65535 texts need 65536 references, which a 16-bit
  // field would store as 0.
  EXPECT_THROW(cc.setValueToText(full, 0x10), std::length_error) << "65535 texts and the default";
  EXPECT_EQ(cc.getType(), CCBLOCK::kIdentity) << "a refused table changes nothing";
  EXPECT_EQ(cc.getValueCount(), 0);
  // With 65534 texts the default is the 65535th reference, the largest number that still fits. One
  // more, added singly, must be refused too.
  full.erase(full.begin());
  cc.setValueToText(full, 0x10);
  EXPECT_EQ(cc.getReferenceCount(), 0xFFFF);
  EXPECT_THROW(cc.addReference(0x20), std::length_error);
  // The offset counts the header, four fixed links and 65535 references, then 4 bytes into the
  // data to the reference count.
  EXPECT_EQ(le(bytesOf(cc), 24 + 8 * (4 + 0xFFFF) + 4, 2), 0xFFFFu);

  CNBLOCK cn(0, 0, 0, 0, 0, 0);
  for (std::size_t i = 0; i < CNBLOCK::kMaxAttachments; ++i) {
    cn.addAttachment(0x40);
  }
  EXPECT_THROW(cn.addAttachment(0x48), std::length_error);
  EXPECT_EQ(cn.getAttachmentCount(), 0xFFFF);
}

// The samples cover a channel with and without extra links and a conversion with both arrays in
// use, since those blocks have a variable part whose size is worked out from the counts when
// reading.
TEST(Mdf4ChannelBlocksReading, EveryBlockReadsBackToTheSameBytes) {
  CNBLOCK cn(1, 2, 3, 0x10, 0x20, 0x30);
  cn.addAttachment(0xA0);
  cn.addAttachment(0xA8);
  cn.setDefaultXAxis(0xD0, 0xD8, 0xE0);
  cn.setValueRangeMax(7.25);
  CNBLOCK plain(0, 1, 2, 0, 0x20, 0);
  CCBLOCK cc(CCBLOCK::kIdentity);
  cc.setValueRangeToText({{{0, 4}, 0x710}, {{5, 9}, 0x720}}, 0x7F0);
  cc.setPhysicalRangeValid(true);
  const std::string cases[] = {bytesOf(DGBLOCK(0x100, 0x200, 0x300, 1)),
                               bytesOf(CGBLOCK(0x110, 1, 5, 0x120, 0, 0, 0, 77, '.', 14, 3)),
                               bytesOf(SIBLOCK(2, 2, true, 0x170, 0x180)),
                               bytesOf(SRBLOCK(5, 0.5, 1, 0x190, 0x1A0)),
                               bytesOf(cn),
                               bytesOf(plain),
                               bytesOf(cc)};
  EXPECT_EQ(rewritten<DGBLOCK>(cases[0]), cases[0]);
  EXPECT_EQ(rewritten<CGBLOCK>(cases[1]), cases[1]);
  EXPECT_EQ(rewritten<SIBLOCK>(cases[2]), cases[2]);
  EXPECT_EQ(rewritten<SRBLOCK>(cases[3]), cases[3]);
  EXPECT_EQ(rewritten<CNBLOCK>(cases[4]), cases[4]);
  EXPECT_EQ(rewritten<CNBLOCK>(cases[5]), cases[5]);
  EXPECT_EQ(rewritten<CCBLOCK>(cases[6]), cases[6]);

  std::istringstream in(cases[4]);
  const CNBLOCK read(in);
  EXPECT_EQ(read.getAttachment(1), 0xA8);
  EXPECT_EQ(read.getDefaultXChannelLink(), 0xE0);
  // Thirteen links were read, but the header keeps the eight fixed ones; the other five go to the
  // attachments and the default-X fields. Otherwise they would be written twice.
  EXPECT_EQ(read.getHeader().getLinks().size(), 8u);
}

// A count that disagrees with the block must set the fail state of the stream and leave the arrays
// empty, not partly filled.
TEST(Mdf4ChannelBlocksReading, InconsistentCountsFailTheStream) {
  CNBLOCK cn(0, 0, 0, 0, 0, 0);
  cn.addAttachment(0xA0);
  std::string attachmentCountTooHigh = bytesOf(cn);
  // One attachment makes nine links, so the data starts at 96 and the low byte of the attachment
  // count is at 96 + 22. It now claims two where one link is present.
  attachmentCountTooHigh[24 + 9 * 8 + 22] = 2;
  std::string defaultXWithoutLinks = bytesOf(cn);
  // Byte 13 of the data is the second byte of the flags, so 0x10 there is bit 12, the default-X
  // flag, which calls for three more links.
  defaultXWithoutLinks[24 + 9 * 8 + 13] = 0x10;
  CCBLOCK cc(CCBLOCK::kIdentity);
  cc.setLinear(1, 2);
  std::string valuesPastTheBlock = bytesOf(cc);
  // A linear conversion has no references, so its data starts at 56, with the reference count at
  // 60 and the value count at 62. Three values are claimed where the block has room for two.
  valuesPastTheBlock[56 + 6] = 3;
  std::string referencesWithoutLinks = bytesOf(cc);
  referencesWithoutLinks[56 + 4] = 1;
  struct Case {
    std::string name;
    std::string bytes;
    bool isChannel;
  };
  const Case cases[] = {{"attachment count beyond the links", attachmentCountTooHigh, true},
                        {"default-X flag without its links", defaultXWithoutLinks, true},
                        {"channel cut short", bytesOf(cn).substr(0, 150), true},
                        {"values past the block", valuesPastTheBlock, false},
                        {"references without links", referencesWithoutLinks, false}};
  for (const Case& c : cases) {
    std::istringstream in(c.bytes);
    if (c.isChannel) {
      const CNBLOCK read(in);
      EXPECT_TRUE(in.fail()) << c.name;
      EXPECT_EQ(read.getAttachmentCount(), 0) << c.name;
    } else {
      const CCBLOCK read(in);
      EXPECT_TRUE(in.fail()) << c.name;
      EXPECT_EQ(read.getValueCount(), 0) << c.name;
    }
  }
}

TEST(Mdf4ChannelBlocksReading, SeekOperationsFollowTheLinkAtTheirIndex) {
  // An SI block is 56 bytes, so the first one ends at 120 and eight zeros bring the second to 128.
  // The different source types, 1 and 3, tell which one was reached.
  const std::string file = std::string(64, 'x') + bytesOf(SIBLOCK(1, 0, false, 0, 0)) + std::string(8, '\0') +
                           bytesOf(SIBLOCK(3, 0, false, 0, 0));
  CNBLOCK cn(0, 0, 0, 0, 0, 0);
  cn.addAttachment(64);
  cn.addAttachment(128);
  CCBLOCK cc(CCBLOCK::kIdentity);
  cc.setAlgebraic(128);
  std::istringstream in(file);
  EXPECT_EQ(cn.seekAttachment(in, 0), 64);
  EXPECT_EQ(SIBLOCK(in).getSourceType(), 1);
  EXPECT_EQ(cc.seekReference(in, 0), 128);
  EXPECT_EQ(SIBLOCK(in).getSourceType(), 3);
  // Position 5 is neither a block start nor a link target, so a seek that moved the stream would
  // show.
  in.seekg(5);
  EXPECT_EQ(cn.seekAttachment(in, 2), 0);
  EXPECT_EQ(cc.seekReference(in, 1), 0);
  EXPECT_EQ(in.tellg(), 5) << "an index past the array leaves the stream where it is";
}

} // namespace mdf4test
