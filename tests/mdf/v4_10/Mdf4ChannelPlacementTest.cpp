// Placement of a channel's blocks (positions, links, padding) and the escaping of comment
// texts. Every placed channel is also written, and its links are followed through the bytes
// written, so that placement and writing are checked against each other.

#include "Mdf4BlockBytes.h"

#include "mdf/v4_10/EscapeXml.h"
#include "mdf/v4_10/MDFChannel.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace mdf4test {

using mdf_v4_10::CCBLOCK;
using mdf_v4_10::CNBLOCK;
using mdf_v4_10::MDBLOCK;
using mdf_v4_10::MDFChannel;
using mdf_v4_10::MDFChannelConversion;
using mdf_v4_10::MDFChannelSource;
using mdf_v4_10::TXBLOCK;

// Builds the smallest channel that can be placed: a CN block with empty links, a name and a
// comment. An empty unit leaves the unit block out altogether, and composition decides which link
// placement fills in at the end.
std::unique_ptr<MDFChannel> makeChannel(const std::string& name, const std::string& unit, bool composition = false) {
  auto channel = std::make_unique<MDFChannel>(composition);
  channel->setCNBlock(std::make_unique<CNBLOCK>(0, 0, 4, 0, 0, 0));
  channel->setNameBlock(std::make_unique<TXBLOCK>(name.data(), name.size()));
  const std::string comment = "<CNcomment><TX>" + name + "</TX></CNcomment>";
  channel->setCommentBlock(std::make_unique<MDBLOCK>(comment.data(), comment.size()));
  if (!unit.empty()) {
    channel->setUnitBlock(std::make_unique<TXBLOCK>(unit.data(), unit.size()));
  }
  return channel;
}

// The bytes of a channel written at position: zero bytes up to it, then the channel.
std::string fileWith(const MDFChannel& channel, int64_t position) {
  std::ostringstream out;
  // The leading zeros make an offset in this string equal to a file position, so placed links can
  // be used as indexes directly.
  out << std::string(static_cast<std::size_t>(position), '\0') << channel;
  return out.str();
}

// The identifier of the block at position, "" when none starts there.
std::string idAt(const std::string& file, int64_t position) {
  // A link of 0, one off the 8-byte grid, or one without room for a 24-byte header gives the empty
  // string, so a wrong link fails the comparison instead of throwing from substr.
  if (position <= 0 || static_cast<std::size_t>(position) + 24 > file.size() || position % 8 != 0) {
    return "";
  }
  return file.substr(static_cast<std::size_t>(position), 4);
}

// The text of the TX or MD block at position.
std::string textAt(const std::string& file, int64_t position) {
  // The block length is at offset 8 of the header and includes the 24 header bytes. Unlike idAt,
  // this expects position to be the start of a block.
  const uint64_t length = le(file, static_cast<std::size_t>(position) + 8, 8);
  std::string text = file.substr(static_cast<std::size_t>(position) + 24, length - 24);
  // Cuts off the terminating zero, which counts towards the block length.
  return text.substr(0, text.find('\0'));
}

TEST(Mdf4ChannelPlacement, TextsFollowTheChannelBlockWithTheirPadding) {
  auto channel = makeChannel("abcd", "");
  int64_t position = 64;
  // position goes in as the start of the CN block and comes back as the first free position. The
  // second argument is passed on as the data link.
  channel->calcPositions(position, 0x5000);
  const CNBLOCK& cn = *channel->getCNBlock();
  // The CN block is 160 bytes without attachments, so the name starts at 64 + 160 = 224.
  EXPECT_EQ(cn.getNameLink(), 224);
  EXPECT_EQ(channel->getNameBlock()->getPaddingSize(), 3) << "a name of 24 + 5 bytes ends 3 bytes short of a boundary";
  // the comment <CNcomment><TX>abcd</TX></CNcomment> has 36 bytes and its zero: 256 + 61 + 3
  EXPECT_EQ(cn.getCommentLink(), 256);
  EXPECT_EQ(channel->getCommentBlock()->getPaddingSize(), 3);
  EXPECT_EQ(cn.getUnitLink(), 0);
  EXPECT_EQ(cn.getDataLink(), 0x5000);
  EXPECT_EQ(position, 320);
  // A channel that is not the last expects its successor to be placed right behind it, so the next
  // link equals the position handed back.
  EXPECT_EQ(cn.getNextLink(), 320);
  EXPECT_EQ(cn.getConversionLink(), 0);
  EXPECT_EQ(cn.getSourceLink(), 0);
  const std::string file = fileWith(*channel, 64);
  EXPECT_EQ(file.size(), 320u) << "the bytes written end where placement ends";
  EXPECT_EQ(textAt(file, cn.getNameLink()), "abcd");
  EXPECT_EQ(idAt(file, cn.getCommentLink()), "##MD");
  // The total counts block lengths without padding: 250 bytes here, while the channel takes up 256
  // in the file.
  EXPECT_EQ(channel->getTotalLength(), 160u + 29 + 61);
}

TEST(Mdf4ChannelPlacement, NextCompositionAndLastChannelLinks) {
  struct Case {
    std::string name;
    bool composition;
    bool last;
    int64_t nextLink;
    int64_t compositionLink;
  };
  // CN 160, name "v" 26 + 6, comment 58 + 6, unit "V" 26 + 6: the channel ends at 8 + 288
  const Case cases[] = {
      {"plain channel", false, false, 296, 0},
      {"last channel", false, true, 0, 0},
      {"composed channel", true, false, 0, 296},
      {"last composed channel", true, true, 0, 296},
  };
  // The end position is the same in all four rows; the flags only decide where it is recorded. A
  // composed channel puts it in the composition link and leaves the next link at 0, whether or not
  // it is the last.
  for (const Case& c : cases) {
    auto channel = makeChannel("v", "V", c.composition);
    channel->setLastChannel(c.last);
    int64_t position = 8;
    channel->calcPositions(position, 0);
    EXPECT_EQ(position, 296) << c.name;
    EXPECT_EQ(channel->getCNBlock()->getNextLink(), c.nextLink) << c.name;
    EXPECT_EQ(channel->getCNBlock()->getCompositionLink(), c.compositionLink) << c.name;
    EXPECT_EQ(textAt(fileWith(*channel, 8), channel->getCNBlock()->getUnitLink()), "V") << c.name;
  }
  // Placement must write the next link anew on each run. A 0 left from the first run would cut off
  // the channels that follow. position is set back because the first run moved it on.
  auto channel = makeChannel("v", "V");
  channel->setLastChannel(true);
  int64_t position = 8;
  channel->calcPositions(position, 0);
  channel->setLastChannel(false);
  position = 8;
  channel->calcPositions(position, 0);
  EXPECT_EQ(channel->getCNBlock()->getNextLink(), 296) << "placed again without the flag";
}

// Value 2 is added twice and out of order, which exercises sorting and replacement together. The
// conversion and the source are placed in the same calcPositions call as the channel, so the
// single end position covers them too.
TEST(Mdf4ChannelPlacement, ConversionAndSourceFollowTheChannelTexts) {
  auto channel = makeChannel("Gear", "");
  auto conversion = std::make_unique<MDFChannelConversion>(CCBLOCK::kValueToText, "");
  conversion->addValueText(2, "second");
  conversion->addValueText(1, "first");
  conversion->addValueText(2, "second again");
  channel->setConversion(std::move(conversion));
  auto source = std::make_unique<MDFChannelSource>();
  source->setUp(2, 2, "CAN1", "Bus & more");
  channel->setSource(std::move(source));
  int64_t position = 1000;
  channel->calcPositions(position, 0);
  const std::string file = fileWith(*channel, 1000);
  EXPECT_EQ(static_cast<int64_t>(file.size()), position) << "the bytes written end where placement ends";

  const CNBLOCK& cn = *channel->getCNBlock();
  // The asserts stop the test here, because what follows uses the link as an index into the file.
  ASSERT_EQ(idAt(file, cn.getConversionLink()), "##CC");
  const CCBLOCK& cc = channel->getConversion()->getCCBlock();
  EXPECT_EQ(cc.getType(), CCBLOCK::kValueToText);
  EXPECT_EQ(cc.getValues(), (std::vector<double>{1, 2})) << "equal values give one entry";
  ASSERT_EQ(cc.getReferenceCount(), 3);
  EXPECT_EQ(textAt(file, cc.getReferences()[0]), "first");
  EXPECT_EQ(textAt(file, cc.getReferences()[1]), "second again") << "the later text of a value wins";
  // No default text was added; the conversion supplies n/a itself as the last reference.
  EXPECT_EQ(textAt(file, cc.getReferences()[2]), "n/a");
  // The fixed 88 are the 80 bytes of an empty CC and the reference to the default text. Each pair
  // adds 8 for its value and 8 for its text link, so two pairs give 120.
  EXPECT_EQ(channel->getConversion()->getCCLength(), 88u + 16 * 2);
  // The search includes the zero after the word, so it cannot match the start of the longer text
  // that replaced it.
  EXPECT_NE(file.find(std::string("second\0", 7)), std::string::npos) << "the replaced text is still placed";
  const std::string ccBytes = file.substr(static_cast<std::size_t>(cn.getConversionLink()));
  EXPECT_EQ(link(ccBytes, 4), cc.getReferences()[0]) << "the written CC carries the placed links";
  // The unit given was empty, yet a text block is placed and linked for it, unlike the unit of a
  // channel made by makeChannel.
  EXPECT_EQ(idAt(file, link(ccBytes, 1)), "##TX") << "unit text of the conversion";

  ASSERT_EQ(idAt(file, cn.getSourceLink()), "##SI");
  const MDFChannelSource& written = *channel->getSource();
  // The SI block is 56 bytes, already a multiple of 8, so its path text follows without padding.
  EXPECT_EQ(written.getSIBlock()->getPathLink(), cn.getSourceLink() + 56);
  EXPECT_EQ(textAt(file, written.getSIBlock()->getPathLink()), "CAN1");
  EXPECT_EQ(textAt(file, written.getSIBlock()->getCommentLink()), "<SIcomment><TX>Bus &amp; more</TX></SIcomment>");
  // The next link has to pass over the conversion, the source and their texts, not just the
  // channel's own blocks.
  EXPECT_EQ(cn.getNextLink(), position);
}

// Ranges come out ordered by their lower bound with the default text last. A formula conversion
// has its text as the single reference and gets no default, and without a text it has no
// references at all.
TEST(Mdf4ChannelPlacement, RangeAndFormulaConversionsReferToTheirTexts) {
  auto ranges = std::make_unique<MDFChannelConversion>(CCBLOCK::kValueRangeToText, "km/h");
  ranges->addRangeText(10, 20, "high");
  ranges->addRangeText(0, 9, "low");
  auto formula = std::make_unique<MDFChannelConversion>(CCBLOCK::kAlgebraic, "");
  formula->setFormulaText(std::make_unique<TXBLOCK>("X*2", 3));
  auto formulaWithoutText = std::make_unique<MDFChannelConversion>(CCBLOCK::kAlgebraic, "");
  struct Case {
    std::string name;
    std::unique_ptr<MDFChannelConversion> conversion;
    std::vector<double> values;
    std::vector<std::string> texts;
  };
  Case cases[] = {{"range to text", std::move(ranges), {0, 9, 10, 20}, {"low", "high", "n/a"}},
                  {"formula", std::move(formula), {}, {"X*2"}},
                  {"formula without its text", std::move(formulaWithoutText), {}, {}}};
  // The loop takes the rows by non-const reference because each conversion is moved into its
  // channel, so a row can be used once.
  for (Case& c : cases) {
    auto channel = makeChannel("s", "");
    channel->setConversion(std::move(c.conversion));
    int64_t position = 16;
    channel->calcPositions(position, 0);
    const std::string file = fileWith(*channel, 16);
    EXPECT_EQ(static_cast<int64_t>(file.size()), position) << c.name;
    const CCBLOCK& cc = channel->getConversion()->getCCBlock();
    EXPECT_EQ(cc.getValues(), c.values) << c.name;
    // The count must match before the loop below uses it to index the references.
    ASSERT_EQ(cc.getReferenceCount(), c.texts.size()) << c.name;
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      EXPECT_EQ(textAt(file, cc.getReferences()[i]), c.texts[i]) << c.name;
    }
  }
}

// Neither the name nor the comment is set. Placing and writing must each check this on their own,
// as the write here does not depend on an earlier placement.
TEST(Mdf4ChannelPlacement, AChannelWithoutNameOrCommentIsRefusedNotFollowed) {
  MDFChannel channel(false);
  channel.setCNBlock(std::make_unique<CNBLOCK>(0, 0, 0, 0, 0, 0));
  int64_t position = 0;
  EXPECT_THROW(channel.calcPositions(position, 0), std::logic_error);
  std::ostringstream out;
  EXPECT_THROW(out << channel, std::logic_error);
}

TEST(Mdf4XmlEscaping, TextsBecomeUtf8ElementContent) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Bytes above 0x7F are taken as single characters and turned into UTF-8: 0xE4 becomes C3 A4, and
  // 0x80 becomes the three bytes of the euro sign. Tab, line feed and carriage return stay as they
  // are. The last literal is split in two because the b after the hex escape would otherwise be
  // read as another hex digit.
  const Case cases[] = {
      {"a<b & \"c\"", "a&lt;b &amp; &quot;c&quot;"},
      {"it's > 1", "it&apos;s &gt; 1"},
      {"\xE4", "\xC3\xA4"},
      {"\x80 5", "\xE2\x82\xAC 5"},
      {"", ""},
      {"tab\tline\r\n", "tab\tline\r\n"},
      // XML 1.0 has no form for these: a raw one makes the whole comment unreadable
      {"a\x01" "b\x1F", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mdf_v4_10::escapeXmlText(c.in), c.out) << c.in;
  }
}

} // namespace mdf4test

namespace mdf4test {

// A variable-length channel places its own signal data, so no data link is passed in:
// calcPositionsWithData derives it from where the channel's blocks end. Both settings of the last
// flag run, since the data block must be placed either way.
TEST(Mdf4ChannelPlacement, SignalDataBlockFollowsAVariableLengthChannel) {
  for (const bool last : {false, true}) {
    SCOPED_TRACE(last ? "last channel" : "channel with a successor");
    // Built by hand because makeChannel returns a plain MDFChannel, which has no SD block.
    mdf_v4_10::MDFVLSDChannel channel;
    channel.setCNBlock(std::make_unique<CNBLOCK>(0, 0, 4, 0, 0, 0));
    channel.setNameBlock(std::make_unique<TXBLOCK>("abcd", 4));
    const std::string comment = "<CNcomment><TX>abcd</TX></CNcomment>";
    channel.setCommentBlock(std::make_unique<MDBLOCK>(comment.data(), comment.size()));
    channel.setLastChannel(last);
    const uint8_t values[] = {1, 0, 0, 0, 0xAB};  // one value: its length, then its byte
    channel.getSDBlock().setData(values, sizeof values);

    int64_t position = 64;
    channel.calcPositionsWithData(position);
    const CNBLOCK& cn = *channel.getCNBlock();
    // The channel's own blocks end at 320 (as above); the SD block of 24 + 5 bytes and 3 pad.
    EXPECT_EQ(cn.getDataLink(), 320);
    EXPECT_EQ(position, 352);
    // The successor comes after the signal data, so the next link is 352 and not 320, where the
    // data link points.
    EXPECT_EQ(cn.getNextLink(), last ? 0 : 352);
    EXPECT_EQ(channel.getTotalLength(), 160u + 29 + 61 + 29);

    std::ostringstream out;
    out << std::string(64, '\0') << channel;
    const std::string file = out.str();
    EXPECT_EQ(file.size(), 352u) << "the bytes written end where placement ends";
    EXPECT_EQ(idAt(file, cn.getDataLink()), "##SD");
    // The stored length is 24 + 5 = 29; the 3 padding bytes are in the file but not in the length.
    EXPECT_EQ(le(file, 320 + 8, 8), 29u);
    // Skips the 24 header bytes and the 4-byte length in front of the value.
    EXPECT_EQ(static_cast<uint8_t>(file[320 + 24 + 4]), 0xAB);
  }
}

}  // namespace mdf4test
