// The attachment, event and channel hierarchy blocks of MDF 4.10, against the layouts written
// out by hand.

#include "Mdf4DataTestSupport.h"

#include "mdf/v4_10/ATBLOCK.h"
#include "mdf/v4_10/CHBLOCK.h"
#include "mdf/v4_10/EVBLOCK.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace mdf4test {

using mdf_v4_10::ATBLOCK;
using mdf_v4_10::CHBLOCK;
using mdf_v4_10::EVBLOCK;


// The five fixed links are written even when they are 0, so 24 + 40 bytes come before the data.
// The data take 32: four type bytes, flags with three reserved bytes, the two counts, the creator
// index, base and factor.
TEST(Mdf4EventBlock, AMarkerEventIsNinetySixBytes) {
  const EVBLOCK marker(6, 1, 0, 2);
  EXPECT_EQ(bytesOf(marker), blockHeader("EV", 96, 5) + std::string(40, '\0') + std::string("\x06\x01\x00\x02", 4) + std::string(4, '\0') +
                                 leBytes(0, 4) + leBytes(0, 2) + leBytes(0, 2) + leBytes(0, 8) + f64Bytes(0.0));
}

TEST(Mdf4EventBlock, ScopeLinksThenAttachmentLinksFollowTheFixedOnes) {
  EVBLOCK event(6, 1, 0, 2);
  event.setNextLink(0x10);
  event.setParentLink(0x18);
  event.setRangeLink(0x20);
  event.setNameLink(0x28);
  event.setCommentLink(0x30);
  event.addScope(0x100);
  event.addScope(0x108);
  event.addAttachment(0x200);
  event.setPostProcessed(true);
  event.setCreatorIndex(3);
  event.setSyncBaseValue(-5);
  event.setSyncFactor(0.001);
  // Three more links of 8 raise 96 to 120 and the link count from 5 to 8. The counts of 2 scopes
  // and 1 attachment tell a reader where the scope links end.
  std::string expected = blockHeader("EV", 120, 8);
  for (uint64_t link : {0x10, 0x18, 0x20, 0x28, 0x30, 0x100, 0x108, 0x200}) {
    expected += leBytes(link, 8);
  }
  expected += std::string("\x06\x01\x00\x02\x01", 5) + std::string(3, '\0') + leBytes(2, 4) + leBytes(1, 2) +
              leBytes(3, 2) + leBytes(static_cast<uint64_t>(-5), 8) + f64Bytes(0.001);
  EXPECT_EQ(bytesOf(event), expected);

  EXPECT_EQ(event.getScope(1), 0x108);
  // Past the end, the getters return 0 and the removals change nothing. Removing the first scope
  // moves the second into its slot, directly behind the five fixed links.
  EXPECT_EQ(event.getScope(2), 0);
  EXPECT_EQ(event.getAttachment(1), 0);
  event.removeScope(2);
  event.removeAttachment(1);
  EXPECT_EQ(event.calcLength(), 120u);
  event.removeScope(0);
  EXPECT_EQ(event.getScope(0), 0x108);
  event.removeAttachment(0);
  EXPECT_EQ(event.calcLength(), 104u);
  EXPECT_EQ(link(bytesOf(event), 5), 0x108);
}

TEST(Mdf4EventBlock, AttachmentsBeyondTheSixteenBitCountAreRefused) {
  // The count field would wrap and the block would list the wrong links.
  EVBLOCK event(6, 1, 0, 2);
  for (int i = 0; i < 0xFFFF; ++i) {
    event.addAttachment(8 * (i + 1));
  }
  EXPECT_THROW(event.addAttachment(8), std::length_error);
  EXPECT_EQ(event.getAttachmentCount(), 0xFFFFu);
  // The attachment count lies 12 bytes behind the links, after four type bytes, four bytes of
  // flags and reserve, and the 4-byte scope count.
  EXPECT_EQ(le(bytesOf(event), 24 + 8 * (5 + 0xFFFF) + 12, 2), 0xFFFFu);
}

// The header of 24, four links and 40 fixed bytes give 96, to which the embedded bytes add their
// number. Constructing with data sets flag bit 0 but leaves the original size at 0.
TEST(Mdf4AttachmentBlock, EmbeddedBytesFollowTheFixedFields) {
  ATBLOCK embedded("0123456789", 10);
  EXPECT_EQ(bytesOf(embedded), blockHeader("AT", 106, 4) + std::string(32, '\0') + leBytes(1, 2) + leBytes(0, 2) +
                                   std::string(4, '\0') + std::string(16, '\0') + leBytes(0, 8) + leBytes(10, 8) +
                                   "0123456789");
  ATBLOCK full;
  EXPECT_EQ(bytesOf(full).size(), 96u);
  full.setNextLink(0x100);
  full.setFileNameLink(0x108);
  full.setMimeTypeLink(0x110);
  full.setCommentLink(0x118);
  full.setData("zz", 2);
  // Embedded is set before compressed, as compressed is ignored without it. The three flags 1, 2
  // and 4 make the 7 expected below.
  full.setEmbedded(true);
  full.setCompressed(true);
  full.setMd5Valid(true);
  full.setCreatorIndex(2);
  full.setOriginalSize(0x100000001ull); // above 32 bits
  const std::string md5("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\x00", 16);
  full.setMd5(md5);
  EXPECT_EQ(bytesOf(full), blockHeader("AT", 98, 4) + leBytes(0x100, 8) + leBytes(0x108, 8) + leBytes(0x110, 8) +
                               leBytes(0x118, 8) + leBytes(7, 2) + leBytes(2, 2) + std::string(4, '\0') + md5 +
                               leBytes(0x100000001ull, 8) + leBytes(2, 8) + "zz");
}

TEST(Mdf4AttachmentBlock, FlagAndChecksumSettersKeepTheBlockConsistent) {
  ATBLOCK block;
  block.setCompressed(true);
  EXPECT_FALSE(block.getCompressed()) << "only embedded data can be compressed";
  block.setEmbedded(true);
  block.setCompressed(true);
  EXPECT_TRUE(block.getCompressed());
  block.setCompressed(false);
  EXPECT_FALSE(block.getCompressed());

  const std::string md5 = "0123456789abcdef";
  block.setMd5(md5);
  // A checksum of 15, 17 or 0 bytes is ignored and the earlier one stays, since the field is
  // exactly 16 bytes wide.
  for (const std::string& wrong : {std::string("0123456789abcde"), std::string("0123456789abcdef0"), std::string()}) {
    block.setMd5(wrong);
    EXPECT_EQ(block.getMd5(), md5) << wrong.size();
  }
  // A checksum is binary: one with zero bytes is taken whole with its length.
  const std::string binary("\xD4\x1D\x8C\xD9\x8F\x00\xB2\x04\xE9\x80\x09\x98\xEC\xF8\x42\x7E", 16);
  block.setMd5(binary);
  EXPECT_EQ(block.getMd5(), binary);
  // Header 24, links 32, flags and creator index 4, reserve 4: the checksum starts at 64.
  EXPECT_EQ(bytesOf(block).substr(64, 16), binary);
}

TEST(Mdf4HierarchyBlock, ElementsAreWrittenAsDataGroupChannelGroupChannelLinks) {
  CHBLOCK group(0);
  group.setNextLink(0x10);
  group.setFirstChildLink(0x18);
  group.setNameLink(0x20);
  group.setCommentLink(0x28);
  group.addElement(0x100, 0x108, 0x110);
  group.addElement({0x200, 0x208, 0x210});
  // Four fixed links and three per element make 4 + 6 = 10 links and 24 + 80 + 8 = 112 bytes. The
  // element count stands behind the links, followed by the type and three reserved bytes.
  std::string expected = blockHeader("CH", 112, 10);
  for (uint64_t link : {0x10, 0x18, 0x20, 0x28, 0x100, 0x108, 0x110, 0x200, 0x208, 0x210}) {
    expected += leBytes(link, 8);
  }
  expected += leBytes(2, 4) + std::string(4, '\0');
  EXPECT_EQ(bytesOf(group), expected);
  int64_t dg = 0, cg = 0, cn = 0;
  EXPECT_FALSE(group.getElement(2, dg, cg, cn));
  ASSERT_TRUE(group.getElement(1, dg, cg, cn));
  EXPECT_EQ(cn, 0x210);
  group.removeElement(5);
  group.removeElement(0);
  EXPECT_EQ(group.getElementCount(), 1u);
  EXPECT_EQ(bytesOf(CHBLOCK(2)), blockHeader("CH", 64, 4) + std::string(32, '\0') + leBytes(0, 4) + "\x02" +
                                     std::string(3, '\0'));
}

TEST(Mdf4HierarchyBlock, TheTypeDecidesWhichLinksAndElementsItKeeps) {
  CHBLOCK function(1);
  function.addElement(8, 16, 24);
  EXPECT_EQ(function.getElementCount(), 1u);
  // setType drops the elements even when the type stays the same.
  function.setType(1);
  EXPECT_EQ(function.getElementCount(), 0u);

  struct Case {
    uint8_t type;
    int64_t child;
    int64_t name;
  };
  // Type 3 keeps no child link, and 4, 5, 8 and 9 keep no name link. A link the type has no place
  // for reads back as 0.
  const Case cases[] = {{0, 0x18, 0x20}, {2, 0x18, 0x20}, {3, 0, 0x20}, {4, 0x18, 0}, {5, 0x18, 0}, {8, 0x18, 0}, {9, 0x18, 0}};
  for (const Case& c : cases) {
    CHBLOCK block(c.type);
    block.setFirstChildLink(0x18);
    block.setNameLink(0x20);
    EXPECT_EQ(block.getFirstChildLink(), c.child) << int(c.type);
    EXPECT_EQ(block.getNameLink(), c.name) << int(c.type);
  }
  CHBLOCK retyped(0);
  retyped.setFirstChildLink(0x18);
  retyped.setNameLink(0x20);
  // Retyping clears links that were valid for the old type: 3 takes the child link, 6 the name.
  retyped.setType(3);
  EXPECT_EQ(retyped.getFirstChildLink(), 0);
  retyped.setType(6);
  EXPECT_EQ(retyped.getNameLink(), 0);
}

} // namespace mdf4test
