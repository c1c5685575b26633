// The file-level and text blocks of MDF 4.10 (identification, header, file history, TX, MD),
// the common header and the 8-byte alignment, against the layouts written out by hand.

#include "Mdf4BlockBytes.h"

#include "mdf/v4_10/FHBLOCK.h"
#include "mdf/v4_10/HDBLOCK.h"
#include "mdf/v4_10/HeaderSection.h"
#include "mdf/v4_10/IDBLOCK.h"
#include "mdf/v4_10/MDBLOCK.h"
#include "mdf/v4_10/TXBLOCK.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

namespace mdf4test {

using mdf_v4_10::FHBLOCK;
using mdf_v4_10::HDBLOCK;
using mdf_v4_10::HeaderSection;
using mdf_v4_10::IDBLOCK;
using mdf_v4_10::MDBLOCK;
using mdf_v4_10::TXBLOCK;

TEST(Mdf4Alignment, PaddingBringsTheNextBlockToAMultipleOfEight) {
  struct Case {
    uint64_t position;
    uint8_t padding;
  };
  const Case cases[] = {{0, 0}, {1, 7}, {7, 1}, {168, 0}, {193, 7}, {200, 0}, {0xFFFFFFFFFFFFFFF9ull, 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(mdf_v4_10::calcPadding(c.position), c.padding) << c.position;
  }
  for (uint8_t count : {0, 3, 7}) {
    std::ostringstream out;
    mdf_v4_10::writePadding(out, count);
    EXPECT_EQ(out.str(), std::string(count, '\0'));
  }
}

TEST(Mdf4Alignment, ATextBlockBehindTheHeaderBlockIsPaddedToTheNextBoundary) {
  // The identification and header blocks end at 168; ten text bytes and the zero end at 203.
  TXBLOCK text("0123456789", 10);
  EXPECT_EQ(mdf_v4_10::placeBlock(text, 168), 208u);
  EXPECT_EQ(text.calcLength(), 35u);
  EXPECT_EQ(text.getPaddingSize(), 5);
  std::ostringstream out;
  mdf_v4_10::writeBlockPadded(out, text);
  EXPECT_EQ(out.str().size(), 40u);
  EXPECT_EQ(out.str().substr(34), std::string(6, '\0'));
}

TEST(Mdf4HeaderSection, IdentifierLengthAndLinksAsTheHeaderBytesHoldThem) {
  HeaderSection header("HD", 104, 6);
  EXPECT_EQ(header.getId(), 0x44482323u);
  EXPECT_EQ(header.getTypeLetters(), "HD");
  EXPECT_EQ(header.getLinks(), std::vector<int64_t>(6, 0));
  header.setLinkCount(2);
  EXPECT_EQ(header.getLinks().size(), 6u) << "the link count does not resize the link list";
  EXPECT_EQ(bytesOf(header), std::string("##HD") + std::string(4, '\0') + leBytes(104, 8) + leBytes(2, 8));
  EXPECT_EQ(HeaderSection::countUsedLinks({0, 8, 0, -1, 16}), 3u);
  EXPECT_EQ(HeaderSection("TX").getLength(), 0u);
  EXPECT_EQ(HeaderSection("TX").getPaddingSize(), 0);
}

TEST(Mdf4IdBlock, WritesTheSixtyFourIdentificationBytes) {
  const IDBLOCK id("ABCDEFGH");
  const std::string expected = std::string("MDF     4.10    ABCDEFGH") + std::string(4, '\0') + "\x9A\x01" +
                               std::string(34, '\0');
  EXPECT_EQ(bytesOf(id), expected);
  EXPECT_EQ(id.getFileIdentifier(), "MDF     ");
  EXPECT_EQ(id.getFormatIdentifier(), "4.10    ");
  EXPECT_EQ(id.getProgramIdentifier(), "ABCDEFGH");
  EXPECT_EQ(id.getVersionNumber(), 410);
}

TEST(Mdf4HeaderBlock, WritesItsFieldsAtTheirOffsets) {
  HDBLOCK hd(/*firstFileHistoryLink*/ 0x1F0, /*firstDataGroupLink*/ 0x2A8, 1700000000123456789ull, 120, 10);
  std::string expected = std::string("##HD") + std::string(4, '\0') + leBytes(104, 8) + leBytes(6, 8);
  expected += leBytes(0x2A8, 8) + leBytes(0x1F0, 8) + std::string(4 * 8, '\0');
  expected += leBytes(1700000000123456789ull, 8) + leBytes(120, 2) + leBytes(0, 2);
  expected += std::string("\x02\x0A\x00\x00", 4) + f64Bytes(0.0) + f64Bytes(0.0);
  EXPECT_EQ(bytesOf(hd), expected);

  hd.setFirstChannelHierarchyLink(0x300);
  hd.setFirstAttachmentLink(0x308);
  hd.setFirstEventLink(0x310);
  hd.setCommentLink(0x318);
  hd.setFirstDataGroupLink(0x320);
  hd.setFirstFileHistoryLink(0x328);
  const std::string bytes = bytesOf(hd);
  EXPECT_EQ(link(bytes, 0), 0x320);
  EXPECT_EQ(link(bytes, 1), 0x328);
  EXPECT_EQ(link(bytes, 2), 0x300);
  EXPECT_EQ(link(bytes, 3), 0x308);
  EXPECT_EQ(link(bytes, 4), 0x310);
  EXPECT_EQ(link(bytes, 5), 0x318);
  EXPECT_EQ(bytes.size(), 104u);
}

TEST(Mdf4FileHistoryBlock, WritesItsFieldsAtTheirOffsets) {
  const FHBLOCK fh(/*commentLink*/ 0x400, 1600000000000000000ull, -60, /*nextFileHistoryLink*/ 0x500);
  std::string expected = std::string("##FH") + std::string(4, '\0') + leBytes(56, 8) + leBytes(2, 8);
  expected += leBytes(0x500, 8) + leBytes(0x400, 8);
  expected += leBytes(1600000000000000000ull, 8) + leBytes(static_cast<uint16_t>(-60), 2) + leBytes(0, 2);
  expected += std::string("\x02\x00\x00\x00", 4);
  EXPECT_EQ(bytesOf(fh), expected);
}

TEST(Mdf4TimeBlocks, DaylightSavingOffsetIsSixtyMinutesWhileInForce) {
  for (bool inForce : {true, false}) {
    const uint64_t expected = inForce ? 60 : 0;
    HDBLOCK hd(0, 0, 0, 60, 10);
    hd.setDstOffset(!inForce);
    hd.setDstOffset(inForce);
    EXPECT_EQ(le(bytesOf(hd), 82, 2), expected) << inForce;
    FHBLOCK fh(0, 0, 60, 0);
    fh.setDstOffset(!inForce);
    fh.setDstOffset(inForce);
    EXPECT_EQ(le(bytesOf(fh), 50, 2), expected) << inForce;
  }
}

TEST(Mdf4TimeBlocks, StartTimeAsUtcCalendarTime) {
  // 2021-03-04 05:06:07.5 UTC
  HDBLOCK hd(0, 0, 1614834367500000000ull, 0, 10);
  hd.setDstOffset(true);
  std::tm calendar{};
  hd.getCalendarTime(calendar);
  EXPECT_EQ(calendar.tm_year, 121);
  EXPECT_EQ(calendar.tm_mon, 2);
  EXPECT_EQ(calendar.tm_mday, 4);
  EXPECT_EQ(calendar.tm_hour, 5);
  EXPECT_EQ(calendar.tm_min, 6);
  EXPECT_EQ(calendar.tm_sec, 7);
  EXPECT_GT(calendar.tm_isdst, 0);
}

TEST(Mdf4TextBlocks, TextFollowsTheHeaderWithItsTerminatingZero) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"three letters", bytesOf(TXBLOCK("abc", 3)), std::string("##TX") + std::string(4, '\0') + leBytes(28, 8) + leBytes(0, 8) + std::string("abc\0", 4)},
      {"empty text", bytesOf(TXBLOCK()), std::string("##TX") + std::string(4, '\0') + leBytes(25, 8) + leBytes(0, 8) + std::string(1, '\0')},
      {"count of zero", bytesOf(TXBLOCK("abc", 0)), std::string("##TX") + std::string(4, '\0') + leBytes(25, 8) + leBytes(0, 8) + std::string(1, '\0')},
      {"xml fragment", bytesOf(MDBLOCK("<TX>x</TX>", 10)), std::string("##MD") + std::string(4, '\0') + leBytes(35, 8) + leBytes(0, 8) + std::string("<TX>x</TX>\0", 11)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.bytes, c.expected) << c.name;
  }
  TXBLOCK text("abc", 3);
  text.setText("hello world", 5);
  EXPECT_EQ(text.getText(), "hello");
  EXPECT_EQ(text.calcLength(), 30u);
  EXPECT_EQ(text.getLength(), 30u);
  text.setText(nullptr, 0);
  EXPECT_EQ(bytesOf(text).size(), 25u);
}

TEST(Mdf4TextBlocks, ATextWithAZeroByteOfItsOwnIsRefused) {
  // Every reader ends the text at its first zero: the bytes behind it would be lost unseen.
  const std::string withZero("unit\0hidden", 11);
  EXPECT_THROW(TXBLOCK(withZero.data(), withZero.size()), std::invalid_argument);
  EXPECT_THROW(MDBLOCK(withZero.data(), withZero.size()), std::invalid_argument);
  TXBLOCK text("km/h", 4);
  EXPECT_THROW(text.setText(withZero), std::invalid_argument);
  EXPECT_EQ(text.getText(), "km/h") << "a refused text leaves the block as it was";
}

TEST(Mdf4FileBlocksReading, EveryBlockReadsBackToTheSameBytes) {
  HDBLOCK hd(0x1F0, 0x2A8, 1700000000123456789ull, -90, 10);
  hd.setDstOffset(true);
  hd.setCommentLink(0x318);
  const std::string cases[] = {bytesOf(hd), bytesOf(FHBLOCK(0x400, 1600000000000000000ull, 60, 0x500)),
                               bytesOf(TXBLOCK("Engine speed", 12)), bytesOf(MDBLOCK("<CNcomment/>", 12))};
  EXPECT_EQ(rewritten<HDBLOCK>(cases[0]), cases[0]);
  EXPECT_EQ(rewritten<FHBLOCK>(cases[1]), cases[1]);
  EXPECT_EQ(rewritten<TXBLOCK>(cases[2]), cases[2]);
  EXPECT_EQ(rewritten<MDBLOCK>(cases[3]), cases[3]);
  const std::string id = bytesOf(IDBLOCK("PRG1 2.0"));
  EXPECT_EQ(rewritten<IDBLOCK>(id), id);
}

TEST(Mdf4FileBlocksReading, ATextReadWithoutItsZeroIsWrittenTerminated) {
  const std::string unterminated = std::string("##TX") + std::string(4, '\0') + leBytes(27, 8) + leBytes(0, 8) + "rpm";
  std::istringstream in(unterminated);
  const TXBLOCK text(in);
  EXPECT_TRUE(in.good());
  EXPECT_EQ(text.getText(), "rpm");
  EXPECT_EQ(bytesOf(text), std::string("##TX") + std::string(4, '\0') + leBytes(28, 8) + leBytes(0, 8) + std::string("rpm\0", 4));
}

TEST(Mdf4FileBlocksReading, DamagedHeadersFailTheStreamAndLeaveTheBlockAsBuilt) {
  const std::string header = std::string("##TX") + std::string(4, '\0');
  struct Case {
    std::string name;
    std::string bytes;
  };
  const Case cases[] = {
      {"short header", header + leBytes(25, 8)},
      {"length below the header", header + leBytes(23, 8) + leBytes(0, 8) + std::string(8, 'x')},
      {"length past the end", header + leBytes(0x7FFFFFFFFFFFFFFFull, 8) + leBytes(0, 8) + "abc"},
      {"links beyond the length", header + leBytes(32, 8) + leBytes(0x2000000000000001ull, 8) + std::string(8, 'x')},
      {"links in a text block", header + leBytes(33, 8) + leBytes(1, 8) + std::string(9, '\0')},
      {"other block type", std::string("##MD") + std::string(4, '\0') + leBytes(28, 8) + leBytes(0, 8) + std::string("abc\0", 4)},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.bytes);
    const TXBLOCK text(in);
    EXPECT_TRUE(in.fail()) << c.name;
    EXPECT_EQ(text.getText(), "") << c.name;
    EXPECT_EQ(text.calcLength(), 25u) << c.name;
  }
  const std::string hdWithFewerLinks = std::string("##HD") + std::string(4, '\0') + leBytes(104, 8) + leBytes(5, 8) + std::string(80, '\x11');
  std::istringstream in(hdWithFewerLinks);
  const HDBLOCK hd(in);
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(hd.getLinkCount(), 6u);
  EXPECT_EQ(hd.getStartTime(), 0u);
  std::istringstream shortId(std::string("MDF     4.10    "));
  const IDBLOCK id(shortId);
  EXPECT_TRUE(shortId.fail());
  EXPECT_EQ(id.getProgramIdentifier(), std::string(8, '\0'));
}

} // namespace mdf4test
