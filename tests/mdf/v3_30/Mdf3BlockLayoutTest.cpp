// Byte layouts of the MDF 3.30 blocks and records as they are written.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

#include "mdf/v3_30/CCBLOCK.h"
#include "mdf/v3_30/CEBLOCK.h"
#include "mdf/v3_30/CGBLOCK.h"
#include "mdf/v3_30/CNBLOCK.h"
#include "mdf/v3_30/DGBLOCK.h"
#include "mdf/v3_30/HDBLOCK.h"
#include "mdf/v3_30/IDBLOCK.h"
#include "mdf/v3_30/Mdf3Records.h"
#include "mdf/v3_30/TXBLOCK.h"
#include "mdf/v3_30/Mdf3TestBytes.h"

namespace mdf3layout {

using namespace mdf_v3_30;
using namespace mdf3test;

// Compares whole written blocks as strings, so a shifted field, a wrong byte order or a missing
// pad byte fails. The 64 bytes are three 8-character texts, 8 bytes of numbers and 32 zeros.
TEST(Mdf3BlockLayout, IdentificationBlockIsTheStandardSixtyFourBytes) {
  const std::string b = bytesOf(IDBLOCK("ZE_RIZ  ", 0));
  // The explicit length 8 is needed because the literal holds zero bytes and would otherwise end
  // at the first one. Its bytes 4A 01 are the little-endian 16-bit number 0x014A = 330, the
  // version that the text "3.30" repeats.
  const std::string expected = std::string("MDF     3.30    ZE_RIZ  ") + std::string("\x00\x00\x00\x00\x4A\x01\x00\x00", 8) +
                               std::string(32, '\0');
  EXPECT_EQ(expected, b);
  // A short program identifier is padded with blanks, never read beyond its end.
  EXPECT_EQ("ABC     ", field(bytesOf(IDBLOCK("ABC", 0)), 16, 8));
}

TEST(Mdf3BlockLayout, HeaderCarriesDateTimeTextsAndEveryFieldAtItsOffset) {
  // std::tm counts months from 0 and years from 1900, so month 2 and year 121 must come out as
  // "03" and "2021" in the date text checked below.
  std::tm start{};
  start.tm_mday = 5;
  start.tm_mon = 2;
  start.tm_year = 121;
  start.tm_hour = 14;
  start.tm_min = 7;
  start.tm_sec = 9;
  // The two null texts stand for the subject and the timer identification and must give
  // zero-filled fields. The -1 is a signed 16-bit value and is read back as 0xFFFF at offset 172.
  const HDBLOCK hd(0x11223344, 0x55667788, 3, start, "Harvold Ostrelin GmbH", "Tavrelo", "Tavrelo", nullptr,
                   0x0102030405060708ull, -1, 10, nullptr);
  // The offsets below follow from the widths: four 32-bit numbers from 4 to 20 would not fit,
  // because the group count at 16 takes two bytes and the date starts at 18. Date and time take 10
  // + 8 bytes, four texts of 32 bytes run from 36 to 164, and 8 + 2 + 2 + 32 bytes bring the end
  // to 208.
  const std::string b = bytesOf(hd);
  ASSERT_EQ(208u, b.size());
  EXPECT_EQ("HD", field(b, 0, 2));
  EXPECT_EQ(208, u16(b, 2));
  EXPECT_EQ(0x11223344u, u32(b, 4));
  EXPECT_EQ(0x55667788u, u32(b, 8));
  EXPECT_EQ(0u, u32(b, 12));
  EXPECT_EQ(3, u16(b, 16));
  EXPECT_EQ("05:03:2021", field(b, 18, 10));
  EXPECT_EQ("14:07:09", field(b, 28, 8));
  EXPECT_EQ(padded("Harvold Ostrelin GmbH", 32), field(b, 36, 32));
  EXPECT_EQ(padded("Tavrelo", 32), field(b, 68, 32));
  EXPECT_EQ(padded("Tavrelo", 32), field(b, 100, 32));
  EXPECT_TRUE(allZero(b, 132, 164)) << "no subject";
  EXPECT_EQ(0x0102030405060708ull, u64(b, 164));
  EXPECT_EQ(0xFFFF, u16(b, 172));
  EXPECT_EQ(10, u16(b, 174));
  EXPECT_TRUE(allZero(b, 176, 208)) << "no timer identification";

  // Texts of exactly the field width fill it without a zero byte; longer ones are cut.
  HDBLOCK full = hd;
  full.setSubject(std::string(40, 's').c_str());
  EXPECT_EQ(std::string(32, 's'), field(bytesOf(full), 132, 32));
  // Out-of-range calendar fields never write past the ten date characters.
  std::tm odd = start;
  // The year becomes 1900 + 123456 = 125356, so the full text "05:03:125356" has twelve characters
  // and is cut to ten. The time field starts directly at 18 + 10 = 28, which is why it is checked
  // again: two characters too many would land in it.
  odd.tm_year = 123456;
  full.setDateTime(odd);
  EXPECT_EQ("05:03:1253", field(bytesOf(full), 18, 10));
  EXPECT_EQ("14:07:09", field(bytesOf(full), 28, 8));
}

TEST(Mdf3BlockLayout, TextBlocksEndWithTheirZeroByteInsideTheirSize) {
  struct Case {
    const char* name;
    std::string text;
    std::string bytes;
  };
  // The size counts 2 bytes of identifier, 2 of size, the text and its zero byte: 4 + 0 + 1 = 5
  // and 4 + 3 + 1 = 8. The literal for "abc" is split because a, b and c are hex digits and would
  // be read as part of the \x00 escape.
  const Case cases[] = {
      {"empty", "", std::string("TX\x05\x00\x00", 5)},
      {"abc", "abc", std::string("TX\x08\x00" "abc\x00", 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.bytes, bytesOf(TXBLOCK(c.text)));
    // A default-constructed block filled through setText must match one built from the text, so
    // the two ways of setting a text can't drift apart.
    TXBLOCK replaced;
    EXPECT_TRUE(replaced.setText(c.text.data(), c.text.size()));
    EXPECT_EQ(c.bytes, bytesOf(replaced));
  }
  // The longest text whose size still fits 16 bits keeps its zero byte as the last counted byte.
  const std::string longest(TXBLOCK::kMaxTextLength, 'x');
  // With 4 bytes in front and the closing zero behind, the longest text has 65535 - 5 = 65530
  // characters. One more gives 65536, which is 0 in the 16-bit size field.
  const std::string b = bytesOf(TXBLOCK(longest));
  EXPECT_EQ(65535, u16(b, 2));
  EXPECT_EQ(65535u, b.size());
  EXPECT_EQ('\0', b.back());
  // One more byte would wrap the size: refused, not cut.
  const std::string tooLong(TXBLOCK::kMaxTextLength + 1, 'x');
  EXPECT_THROW(TXBLOCK{tooLong}, std::length_error);
  // The constructor reports a text that is too long by throwing, setText by returning false. After
  // the refusal the block must still hold "abc" with size 8, so a caller can go on using it.
  TXBLOCK kept("abc");
  EXPECT_FALSE(kept.setText(tooLong.data(), tooLong.size()));
  EXPECT_EQ(std::string("TX\x08\x00" "abc\x00", 8), bytesOf(kept));
}

TEST(Mdf3BlockLayout, DataGroupChannelGroupAndChannelFieldsLandAtTheirOffsets) {
  // The bytes of the three links differ from one another, so swapped links or a wrong byte order
  // show up in the comparison. The next group link is a plain field set after construction and
  // lands at offset 4, before the two links given to the constructor.
  DGBLOCK dg(0xA1A2A3A4, 0xB1B2B3B4, 0x0102, 1);
  dg.nextDataGroup = 0xC1C2C3C4;
  const std::string d = bytesOf(dg);
  EXPECT_EQ(std::string("DG\x1C\x00\xC4\xC3\xC2\xC1\xA4\xA3\xA2\xA1\x00\x00\x00\x00\xB4\xB3\xB2\xB1\x02\x01\x01\x00"
                        "\x00\x00\x00\x00", 28),
            d);

  // The links stand at 4 and 8, then an unset link, the record ID at 16, the channel count at 18,
  // the record size at 20 (23 = 0x17) and the 32-bit record count at 22. The in-place rewrite of
  // the count relies on that last offset.
  CGBLOCK cg(0x11121314, 0x21222324, 7, 3, 23, 0x31323334);
  const std::string g = bytesOf(cg);
  EXPECT_EQ(std::string("CG\x1E\x00\x14\x13\x12\x11\x24\x23\x22\x21\x00\x00\x00\x00\x07\x00\x03\x00\x17\x00"
                        "\x34\x33\x32\x31\x00\x00\x00\x00", 30),
            g);

  // The 40-character name is longer than its 32-byte field. Unlike the header texts, which may
  // fill their field, the short name keeps a closing zero and so holds 31 characters at most.
  CNBLOCK cn(0x41424344, 0x51525354, 0x61626364, CNBLOCK::kTimeChannel, std::string(40, 'n').c_str(), 0x0708,
             0x0910, CNBLOCK::kDouble);
  cn.setDescription("speed of the left front wheel");
  const std::string c = bytesOf(cn);
  ASSERT_EQ(228u, c.size());
  EXPECT_EQ("CN", field(c, 0, 2));
  EXPECT_EQ(228, u16(c, 2));
  EXPECT_EQ(0x41424344u, u32(c, 4));
  EXPECT_EQ(0x51525354u, u32(c, 8));
  EXPECT_EQ(0x61626364u, u32(c, 12));
  EXPECT_TRUE(allZero(c, 16, 24)) << "dependency and comment";
  EXPECT_EQ(1, u16(c, 24));
  EXPECT_EQ(std::string(31, 'n') + '\0', field(c, 26, 32)) << "short name cut to 31 characters";
  EXPECT_EQ(padded("speed of the left front wheel", 128), field(c, 58, 128));
  EXPECT_EQ(0x0708, u16(c, 186));
  EXPECT_EQ(0x0910, u16(c, 188));
  EXPECT_EQ(3, u16(c, 190));
  EXPECT_TRUE(allZero(c, 192, 228)) << "range, rate, name links and byte offset";

  // The one-letter name replaces one of 31 characters, so the zero padding checked next proves
  // that the rest of the old name is cleared. The description is not an argument of setValues and
  // has to survive the call.
  cn.setValues(0, 0, 0, CNBLOCK::kDataChannel, "v", 8, 16, CNBLOCK::kUnsignedInt);
  EXPECT_EQ(padded("v", 32), field(bytesOf(cn), 26, 32));
  EXPECT_EQ(padded("speed of the left front wheel", 128), field(bytesOf(cn), 58, 128)) << "setValues keeps it";
}

TEST(Mdf3BlockLayout, SourceExtensionsAreAlwaysOneHundredTwentyEightBytes) {
  CEBLOCK can;
  // The CAN layout has type 19 (0x13) at 4, the 32-bit identifier at 6, the index at 10 and two
  // 36-byte texts at 14 and 50. It ends at 86, and zeros fill the block up to 128.
  can.setCAN(0x18FEF100, 2, std::string(40, 'm').c_str(), "ECU1");
  const std::string c = bytesOf(can);
  ASSERT_EQ(128u, c.size());
  EXPECT_EQ(std::string("CE\x80\x00\x13\x00\x00\xF1\xFE\x18\x02\x00\x00\x00", 14), field(c, 0, 14));
  EXPECT_EQ(std::string(36, 'm'), field(c, 14, 36));
  EXPECT_EQ(padded("ECU1", 36), field(c, 50, 36));
  EXPECT_TRUE(allZero(c, 86, 128));

  CEBLOCK dim(CEBLOCK::kDim);
  // The DIM layout puts a 16-bit number at 6, a 32-bit one at 8, an 80-byte text at 12 and a
  // 32-byte text at 92, ending at 124. The 32 letters fill the last text without a zero byte.
  dim.setDIM(5, 0x01020304, "module", std::string(32, 'e').c_str());
  const std::string d = bytesOf(dim);
  ASSERT_EQ(128u, d.size());
  EXPECT_EQ(2, u16(d, 4));
  EXPECT_EQ(5, u16(d, 6));
  EXPECT_EQ(0x01020304u, u32(d, 8));
  EXPECT_EQ(padded("module", 80), field(d, 12, 80));
  EXPECT_EQ(std::string(32, 'e'), field(d, 92, 32));
  EXPECT_TRUE(allZero(d, 124, 128));

  // Switching the type leaves nothing of the other layout behind.
  dim.setCAN(1, 2, "m", "s");
  EXPECT_TRUE(allZero(bytesOf(dim), 86, 128));

  // A type with neither of the two layouts is kept as given, with a body of zeros.
  const std::string other = bytesOf(CEBLOCK(7));
  EXPECT_EQ(7, u16(other, 4));
  EXPECT_TRUE(allZero(other, 6, 128));
}

TEST(Mdf3BlockLayout, ConversionsWriteTheirParameterPartByType) {
  // One row for each kind of conversion. The part before the parameters has 46 bytes, so two
  // doubles give 46 + 16 = 62, six give 46 + 48 = 94 and a formula gives 46 + 256 = 302. The size
  // information counts doubles for linear and rational, but stays 0 for a formula.
  struct Case {
    const char* name;
    CCBLOCK block;
    uint16_t type;
    uint16_t sizeInformation;
    size_t size;
  };
  CCBLOCK oneToOne(CCBLOCK::kOneToOne);
  CCBLOCK turnedLinear(CCBLOCK::kOneToOne);
  // Starts as 1:1 with no parameters, so setLinear has to change type, unit, size information and
  // block size together. If one were left behind, the row "1:1 turned linear" would differ from
  // "linear".
  turnedLinear.setLinear("km/h", 0.5, 0.25);
  const Case cases[] = {
      {"1:1", oneToOne, 65535, 0, 46},
      {"linear", CCBLOCK("V", -40.0, 0.5), 0, 2, 62},
      {"1:1 turned linear", turnedLinear, 0, 2, 62},
      {"rational", CCBLOCK("A", 1, 2, 3, 4, 5, 6), 9, 6, 94},
      {"formula", CCBLOCK("rpm", "X1*2"), 10, 0, 302},
      {"empty text range", CCBLOCK("", CCBLOCK::kTextRange), 12, 0, 46},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string b = bytesOf(c.block);
    ASSERT_EQ(c.size, b.size());
    EXPECT_EQ("CC", field(b, 0, 2));
    EXPECT_EQ(c.size, u16(b, 2));
    EXPECT_TRUE(allZero(b, 4, 22)) << "range flag and bounds";
    EXPECT_EQ(c.type, u16(b, 42));
    EXPECT_EQ(c.sizeInformation, u16(b, 44));
    EXPECT_EQ(0, c.block.getTextBlocksSize());
  }
  const std::string linear = bytesOf(CCBLOCK("V", -40.0, 0.5));
  EXPECT_EQ(padded("V", 20), field(linear, 22, 20));
  EXPECT_EQ(-40.0, f64(linear, 46));
  EXPECT_EQ(0.5, f64(linear, 54));
  EXPECT_EQ(padded("km/h", 20), field(bytesOf(turnedLinear), 22, 20));
  const std::string rational = bytesOf(CCBLOCK("A", 1, 2, 3, 4, 5, 6));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(i + 1.0, f64(rational, 46 + 8 * i));
  EXPECT_EQ(padded("X1*2", 256), field(bytesOf(CCBLOCK("rpm", "X1*2")), 46, 256));

  // Texts of the full width fill their field without a zero byte.
  const std::string wide = bytesOf(CCBLOCK(std::string(20, 'u').c_str(), std::string(300, 'f').c_str()));
  EXPECT_EQ(std::string(20, 'u'), field(wide, 22, 20));
  EXPECT_EQ(std::string(256, 'f'), field(wide, 46, 256));
}

TEST(Mdf3BlockLayout, TablesGrowOnlyThroughTheirOwnTypeAndWithinSixteenBits) {
  // Each pair adds two doubles, so two pairs make 46 + 2 * 16 = 78 bytes, with the entries at 46
  // and 62.
  CCBLOCK table("", CCBLOCK::kTableInterpolated);
  EXPECT_TRUE(table.addTableEntry(0, 10));
  EXPECT_TRUE(table.addTableEntry(100, 20));
  std::string b = bytesOf(table);
  ASSERT_EQ(78u, b.size());
  EXPECT_EQ(2, u16(b, 44));
  EXPECT_EQ(0.0, f64(b, 46));
  EXPECT_EQ(10.0, f64(b, 54));
  EXPECT_EQ(100.0, f64(b, 62));
  EXPECT_EQ(20.0, f64(b, 70));

  // Each entry is a double and a 32-byte text, so two make 46 + 2 * 40 = 126 bytes, with the
  // second at 86. A text that is too long is cut to 31 characters and keeps its zero byte.
  CCBLOCK texts("", CCBLOCK::kTextTable);
  EXPECT_TRUE(texts.addTextTableEntry(1, std::string(40, 't').c_str()));
  EXPECT_TRUE(texts.addTextTableEntry(2, "short"));
  b = bytesOf(texts);
  ASSERT_EQ(126u, b.size());
  EXPECT_EQ(126, u16(b, 2));
  EXPECT_EQ(1.0, f64(b, 46));
  EXPECT_EQ(std::string(31, 't') + '\0', field(b, 54, 32));
  EXPECT_EQ(2.0, f64(b, 86));
  EXPECT_EQ(padded("short", 32), field(b, 94, 32));

  // Entries of another type change nothing.
  const std::string before = bytesOf(texts);
  EXPECT_FALSE(texts.addTableEntry(3, 4));
  EXPECT_FALSE(texts.addTextRangeEntry(0, 1, "x"));
  EXPECT_EQ(before, bytesOf(texts));
  EXPECT_FALSE(table.addTextTableEntry(3, "x"));

  // Growth stops where the block size would wrap: 4093 pairs, 1637 texts, 3274 ranges.
  struct Limit {
    const char* name;
    uint16_t type;
    size_t most;
  };
  // The limits are the whole entries that fit into 65535 - 46 = 65489 bytes: 65489 / 16 = 4093,
  // 65489 / 40 = 1637 and 65489 / 20 = 3274. A 4094th pair would need 65550 bytes, which wraps to
  // 14.
  const Limit limits[] = {{"pairs", CCBLOCK::kTable, 4093}, {"texts", CCBLOCK::kTextTable, 1637},
                          {"ranges", CCBLOCK::kTextRange, 3274}};
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.name);
    CCBLOCK block("", l.type);
    // Picks the add method that matches the block's type, since the others refuse. The ranges get
    // empty texts so that the separate 16-bit total of the texts is not reached first: even 5
    // bytes for each of 3274 ranges come to 16370.
    auto add = [&](double v) {
      return l.type == CCBLOCK::kTable ? block.addTableEntry(v, v)
             : l.type == CCBLOCK::kTextTable ? block.addTextTableEntry(v, "t")
                                             : block.addTextRangeEntry(v, v, "");
    };
    // ASSERT stops at the first refusal and prints its index, where EXPECT would report thousands
    // of follow-up failures.
    for (size_t i = 0; i < l.most; ++i) ASSERT_TRUE(add(static_cast<double>(i))) << i;
    EXPECT_FALSE(add(-1));
    EXPECT_EQ(l.most, block.sizeInformation);
    // blockSize covers the block itself without the text blocks written behind it, so their total
    // is taken off the written length before the comparison.
    EXPECT_EQ(bytesOf(block).size() - block.getTextBlocksSize(), block.blockSize);
  }
}

TEST(Mdf3BlockLayout, TextRangeLinksPointAtTheTextBlocksBehindTheRanges) {
  // A range takes two doubles and a 32-bit link, 20 bytes, so the block has 46 + 2 * 20 = 86. Its
  // texts "on" and "off" become text blocks of 7 and 8 bytes, counted apart as 15.
  CCBLOCK ranges("", CCBLOCK::kTextRange);
  EXPECT_TRUE(ranges.addTextRangeEntry(0, 0, "on"));
  EXPECT_TRUE(ranges.addTextRangeEntry(1, 1, "off"));
  EXPECT_EQ(86, ranges.blockSize);
  EXPECT_EQ(15, ranges.getTextBlocksSize());

  // Written behind 100 bytes of something else: the parameter part starts at P = 146.
  std::ostringstream out;
  // The links are absolute file positions, which the block can know only from the stream it is
  // written to. Behind 100 bytes the first text lies at 100 + 86 = 186 = p + 40, and the second 7
  // bytes later at p + 47. A link counted from the block's own start would fail here.
  out << std::string(100, 'z') << ranges;
  const std::string b = out.str().substr(100);
  const uint32_t p = 146;
  ASSERT_EQ(86u + 15u, b.size());
  EXPECT_EQ(2, u16(b, 44));
  EXPECT_EQ(0.0, f64(b, 46));
  EXPECT_EQ(p + 40, u32(b, 62));
  EXPECT_EQ(1.0, f64(b, 66));
  EXPECT_EQ(p + 47, u32(b, 82));
  EXPECT_EQ(std::string("TX\x07\x00on\x00TX\x08\x00off\x00", 15), field(b, 86, 15));

  // The total of the texts is a 16-bit count too: a text that would overflow it is refused.
  CCBLOCK big("", CCBLOCK::kTextRange);
  // Each text block takes 30000 + 5 bytes. Two make 60010, and a third would make 90015, more than
  // 65535. The refused call must leave both the range count and the text total as they were.
  const std::string text(30000, 'r');
  EXPECT_TRUE(big.addTextRangeEntry(0, 1, text.c_str()));
  EXPECT_TRUE(big.addTextRangeEntry(2, 3, text.c_str()));
  EXPECT_FALSE(big.addTextRangeEntry(4, 5, text.c_str()));
  EXPECT_EQ(2, big.sizeInformation);
  EXPECT_EQ(2 * 30005, big.getTextBlocksSize());
}

TEST(Mdf3BlockLayout, ChannelGroupRecordCountIsRewrittenInPlace) {
  CGBLOCK cg(0, 0, 1, 2, 23, 0);
  std::stringstream file;
  file << std::string(40, 'x') << cg << std::string(10, 'y');
  // Counting changes the object in memory, while the file keeps its old count until
  // writeNumberOfRecords is called with the position where the block starts.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(cg.incrementNumberOfRecords());
  cg.writeNumberOfRecords(file, 40);
  // The count lies 22 bytes into the block, at 40 + 22 = 62, and takes 4 bytes, so the stream is
  // left at 66 and not at its end. Whoever goes on writing records has to seek first. The block
  // itself ends at 40 + 30 = 70.
  EXPECT_EQ(40 + 22 + 4, file.tellp());
  const std::string b = file.str();
  EXPECT_EQ(5u, u32(b, 62));
  EXPECT_EQ(std::string(10, 'y'), b.substr(70)) << "nothing else moved";

  // A full 32-bit count is not wrapped to 0.
  cg.numberOfRecords = 0xFFFFFFFF;
  EXPECT_FALSE(cg.incrementNumberOfRecords());
  EXPECT_EQ(0xFFFFFFFFu, cg.numberOfRecords);
}

TEST(Mdf3BlockLayout, RecordsAreWrittenFieldAfterFieldWithoutPadding) {
  const uint8_t data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  CANMsgRecord_t record(4, 1);
  // A length of 12 is reduced to the 8 data bytes a record can hold. The 23 bytes are 1 + 1 + 2 +
  // 4 + 2 + 1 + 8 + 4, with no alignment gaps, so the 32-bit time starts at the odd offset 19.
  record.set(0x0102, 0x11223344, 12, data, 0xA0B0C0D0);
  EXPECT_EQ(8, record.dlc);
  EXPECT_EQ(std::string("\x04\x01\x02\x01\x44\x33\x22\x11\x00\x00\x08\x01\x02\x03\x04\x05\x06\x07\x08\xD0\xC0\xB0\xA0",
                        23),
            bytesOf(record));
  // The same record is reused with 3 data bytes. The five behind them must be zero, or bytes 4 to
  // 8 of the previous message would be written again.
  record.set(1, 2, 3, data, 4);
  EXPECT_EQ(std::string("\x01\x02\x03\x00\x00\x00\x00\x00", 8), field(bytesOf(record), 11, 8));

  EXPECT_EQ(std::string("\x07\x08\x07\x06\x05\x04\x03\x02\x01", 9),
            bytesOf(RecordIdValue64_t(7, 0x0102030405060708ull)));
  EXPECT_EQ(std::string("\x07\x04\x03\x02\x01", 5), bytesOf(RecordIdValue32_t(7, 0x01020304)));
  // A size below 8 keeps the lowest bytes of the value, low byte first: 3 bytes of
  // 0x0102030405060708 are 08 07 06. A size above 8 is held to 8.
  EXPECT_EQ(std::string("\x08\x07\x06", 3), bytesOf(SizedValue_t(0x0102030405060708ull, 3)));
  EXPECT_EQ(8u, bytesOf(SizedValue_t(1, 12)).size()) << "never more than the value's 8 bytes";
}

}  // namespace mdf3layout
