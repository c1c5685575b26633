// Reading blocks back, comparing conversions and the debug dumps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "mdf/v3_30/CCBLOCK.h"
#include "mdf/v3_30/CEBLOCK.h"
#include "mdf/v3_30/CGBLOCK.h"
#include "mdf/v3_30/CNBLOCK.h"
#include "mdf/v3_30/DGBLOCK.h"
#include "mdf/v3_30/HDBLOCK.h"
#include "mdf/v3_30/IDBLOCK.h"
#include "mdf/v3_30/Mdf3Records.h"
#include "mdf/v3_30/Mdf3TestBytes.h"
#include "mdf/v3_30/TXBLOCK.h"

namespace mdf3read {

using namespace mdf_v3_30;
using mdf3test::bytesOf;

// Takes the bytes through the reading constructor and out again through operator<<. A stream read
// sets eofbit only when it asks for more than is left, so good() holds only if the block reads no
// further than its own bytes. The check is an EXPECT because gtest's ASSERT macros return without
// a value and so can't stand in a function that returns a string.
template <class Block>
std::string rewritten(const std::string& bytes) {
  std::istringstream in(bytes);
  const Block block(in);
  EXPECT_TRUE(in.good());
  return bytesOf(block);
}

// std::tm counts months from 0 and years from 1900, so this is 31 December 1999, 23:59:58. The
// header tests below expect exactly these numbers.
std::tm sampleTime() {
  std::tm t{};
  t.tm_mday = 31;
  t.tm_mon = 11;
  t.tm_year = 99;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 58;
  return t;
}

// Bytes are compared with bytes, so the blocks need no operator== here and a difference in any
// written byte shows up.
TEST(Mdf3Read, EveryBlockReadsBackToTheBytesItWasWrittenFrom) {
  CNBLOCK cn(1, 2, 3, CNBLOCK::kDataChannel, "Speed", 17, 12, CNBLOCK::kSignedInt);
  cn.setDescription("desc");
  cn.minimum = -1.5;
  cn.samplingRate = 0.01;
  CEBLOCK ce;
  ce.setCAN(0x123, 1, "Msg", "Node");
  CEBLOCK dim(CEBLOCK::kDim);
  dim.setDIM(1, 2, "d", "e");
  CCBLOCK table("bar", CCBLOCK::kTable);
  table.addTableEntry(1, 2);
  CCBLOCK texts("", CCBLOCK::kTextTable);
  texts.addTextTableEntry(3, "three");
  struct Case {
    const char* name;
    std::string bytes;
    std::string again;
  };
  const std::string id = bytesOf(IDBLOCK("ZE_RIZ  ", 0));
  const std::string hd = bytesOf(HDBLOCK(1, 2, 3, sampleTime(), "a", "b", "c", "d", 99, 2, 10, "timer"));
  const std::string tx = bytesOf(TXBLOCK("some text"));
  const std::string dg = bytesOf(DGBLOCK(5, 6, 1, 1));
  const std::string cg = bytesOf(CGBLOCK(7, 8, 1, 2, 3, 4));
  const std::string cnb = bytesOf(cn);
  const std::string ceb = bytesOf(ce);
  const std::string dimb = bytesOf(dim);
  // The rewritten calls run while this array is filled, before the loop sets its trace. A failing
  // stream check inside rewritten is therefore reported without the case name, while a difference
  // in bytes carries it.
  const Case cases[] = {
      {"ID", id, rewritten<IDBLOCK>(id)},
      {"HD", hd, rewritten<HDBLOCK>(hd)},
      {"TX", tx, rewritten<TXBLOCK>(tx)},
      {"DG", dg, rewritten<DGBLOCK>(dg)},
      {"CG", cg, rewritten<CGBLOCK>(cg)},
      {"CN", cnb, rewritten<CNBLOCK>(cnb)},
      {"CE CAN", ceb, rewritten<CEBLOCK>(ceb)},
      {"CE DIM", dimb, rewritten<CEBLOCK>(dimb)},
      {"CC linear", bytesOf(CCBLOCK("V", 1, 2)), rewritten<CCBLOCK>(bytesOf(CCBLOCK("V", 1, 2)))},
      {"CC rational", bytesOf(CCBLOCK("", 1, 2, 3, 4, 5, 6)), rewritten<CCBLOCK>(bytesOf(CCBLOCK("", 1, 2, 3, 4, 5, 6)))},
      {"CC formula", bytesOf(CCBLOCK("", "x*x")), rewritten<CCBLOCK>(bytesOf(CCBLOCK("", "x*x")))},
      {"CC table", bytesOf(table), rewritten<CCBLOCK>(bytesOf(table))},
      {"CC texts", bytesOf(texts), rewritten<CCBLOCK>(bytesOf(texts))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.bytes, c.again);
  }

  CANMsgRecord_t record(1, 2);
  const uint8_t data[3] = {9, 8, 7};
  record.set(1, 0x7FF, 3, data, 1234);
  std::istringstream in(bytesOf(record));
  // Unlike the blocks, the record is default-built and then filled by read().
  CANMsgRecord_t back;
  back.read(in);
  EXPECT_EQ(bytesOf(record), bytesOf(back));
}

TEST(Mdf3Read, SizesFromTheStreamDecideHowMuchIsRead) {
  // Text blocks: size 4 reads no text, size 9 five bytes.
  std::istringstream four(std::string("TX\x04\x00rest", 8));
  // Size 4 covers just the two id bytes and the size word, so "rest" has to stay in the stream.
  // tellg() gives -1 on a failed stream, so the position check also proves that the read
  // succeeded.
  EXPECT_TRUE(TXBLOCK(four).text.empty());
  EXPECT_EQ(4, four.tellg());
  // The literal is split because a hex escape takes every hex digit that follows: joined up,
  // "abcd" would become part of \x00. The explicit length keeps the zero bytes inside the string.
  std::istringstream nine(std::string("TX\x09\x00" "abcd\x00rest", 13));
  const TXBLOCK t(nine);
  // 9 minus the 4 leading bytes leaves "abcd" and its zero byte. The member text keeps that zero,
  // textView() drops it.
  EXPECT_EQ(5u, t.text.size());
  EXPECT_EQ("abcd", t.textView());
  EXPECT_EQ(9, nine.tellg());

  // Data groups: the reserved word only with size 28.
  struct Case {
    uint16_t size;
    int position;
  };
  // The read has to end exactly at the block size, and the record id count has to arrive with
  // either size.
  for (const Case c : {Case{24, 24}, Case{28, 28}}) {
    DGBLOCK dg(1, 2, 3, 4);
    dg.blockSize = c.size;
    dg.reserved = 0x55;
    std::istringstream in(bytesOf(dg));
    const DGBLOCK back(in);
    EXPECT_EQ(c.position, in.tellg()) << c.size;
    EXPECT_EQ(4, back.numberOfRecordIds);
  }

  // A table conversion whose size is short of its entries keeps an empty table.
  CCBLOCK table("", CCBLOCK::kTable);
  table.addTableEntry(1, 2);
  table.addTableEntry(3, 4);
  // Two entries are stored, but the size leaves 16 bytes behind the fixed part, room for one pair
  // of doubles. The table is taken whole or not at all, so not even the first entry is kept.
  table.blockSize = CCBLOCK::kFixedSize + 16;
  std::istringstream shortTable(bytesOf(table));
  EXPECT_TRUE(CCBLOCK(shortTable).table.empty());
}

TEST(Mdf3Read, ShortStreamsLeaveTheStreamBadAndTheFieldsUntouched) {
  const std::string cn = bytesOf(CNBLOCK(1, 2, 3, 0, "Cut", 0, 8, 0));
  std::istringstream in(cn.substr(0, 100));
  const CNBLOCK back(in);
  // Running out of bytes alone sets eofbit and failbit. bad() shows that the block's reader raises
  // badbit itself, which is what a caller can test for after constructing a block.
  EXPECT_TRUE(in.bad());
  // The channel was written with the name "Cut", yet the block keeps its initial values instead of
  // a half-filled mix.
  EXPECT_EQ(0u, back.nextChannel);
  EXPECT_EQ('\0', back.shortName[0]);

  // The size word claims 32 bytes, so 28 of text, but only the 5 of "short" follow.
  std::istringstream text(std::string("TX\x20\x00short", 9));
  TXBLOCK t(text);
  EXPECT_TRUE(text.bad());

  // A linear conversion whose parameters are missing reads no parameter.
  const std::string cc = bytesOf(CCBLOCK("V", 1, 2));
  // The fixed part takes 46 bytes, so this cut leaves 4 bytes, half of the first double. Both
  // parameters would need 16.
  std::istringstream cut(cc.substr(0, 50));
  const CCBLOCK partial(cut);
  EXPECT_TRUE(cut.bad());
  EXPECT_TRUE(partial.parameters.empty());
}

TEST(Mdf3Read, BigEndianIdentificationIsReportedOnceAndReadAsLittleEndian) {
  std::string id = bytesOf(IDBLOCK("ZE_RIZ  ", 0));
  // Byte 24 is the low byte of the byte order field.
  id[24] = 1;
  std::istringstream in(id);
  // The message is printed by the constructor, so capturing has to start before the block is
  // built. Comparing the whole captured text also shows that it is printed just once.
  testing::internal::CaptureStderr();
  const IDBLOCK block(in);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ("[ERROR] IDBLOCK: we don't support Big Endian as default byte order!\n", err);
  // The block holds 0 and not the 1 from the stream, and the version still decodes as 330.
  EXPECT_EQ(0, block.byteOrder);
  EXPECT_EQ(330, block.versionNumber);
}

TEST(Mdf3Read, TextRangesReadTheirTextsAndLeaveTheStreamBehindTheRanges) {
  CCBLOCK ranges("", CCBLOCK::kTextRange);
  ranges.addTextRangeEntry(0, 0, "on");
  ranges.addTextRangeEntry(1, 1, "off");
  std::ostringstream written;
  // Ten bytes in front move the block away from position 0, so text positions that writer and
  // reader don't treat alike would miss their texts.
  written << std::string(10, 'z') << ranges;
  std::istringstream in(written.str());
  in.seekg(10);
  const CCBLOCK back(in);
  ASSERT_TRUE(in.good());
  // 86 is the fixed part of 46 bytes plus two ranges of 20. The texts lie elsewhere in the stream,
  // so the reader has to come back here after fetching them.
  EXPECT_EQ(10 + 86, in.tellg());
  ASSERT_EQ(2u, back.textRanges.size());
  EXPECT_EQ(std::string("on\0", 3), back.textRanges[0].text);
  EXPECT_EQ(std::string("off\0", 4), back.textRanges[1].text);
  // Each text block has 4 leading bytes plus its text with the zero: 4 + 3 for "on" and 4 + 4 for
  // "off" make 15.
  EXPECT_EQ(15, back.getTextBlocksSize());
  EXPECT_TRUE(back == ranges);

  // Ranges that all point at one large text may not add up to more than the 16-bit total:
  // the read fails instead of holding the text once per range.
  std::string hostile = bytesOf(ranges).substr(0, 46);
  const uint16_t count = 200;
  // Patches the size word at offset 2 and the range count at offset 44, low byte first. 46 + 20 *
  // 200 is 4046, or 0x0FCE, stored as CE 0F.
  hostile[2] = static_cast<char>((46 + 20 * count) & 0xFF);
  hostile[3] = static_cast<char>((46 + 20 * count) >> 8);
  hostile[44] = static_cast<char>(count & 0xFF);
  hostile[45] = static_cast<char>(count >> 8);
  // The shared text starts right behind the last range, at 4046.
  const uint32_t textAt = 46 + 20 * count;
  for (int i = 0; i < count; ++i) {
    // One range: 16 zero bytes for its two limits, then the 4-byte text position. The upper two
    // bytes can be zero because 4046 fits in 16 bits.
    hostile += std::string(16, '\0');
    hostile += std::string{static_cast<char>(textAt & 0xFF), static_cast<char>((textAt >> 8) & 0xFF), '\0', '\0'};
  }
  // This text block takes 4 + 60000 + 1 = 60005 bytes. One fits below 65536, a second brings the
  // sum to 120010, so at most one range may have been kept.
  hostile += bytesOf(TXBLOCK(std::string(60000, 'h')));
  std::istringstream bad(hostile);
  const CCBLOCK refused(bad);
  EXPECT_TRUE(bad.bad());
  EXPECT_LE(refused.textRanges.size(), 1u);
}

TEST(Mdf3Read, ConversionsCompareByWhatTheyConvert) {
  CCBLOCK formulaA("", "x+1");
  CCBLOCK formulaB("", "x+2");
  CCBLOCK resized = formulaA;
  resized.blockSize = 400;
  // The NaN case compares this object with itself, so operator== may not take a shortcut for
  // identical addresses.
  CCBLOCK nan("V", 0, 1);
  nan.minimum = std::numeric_limits<double>::quiet_NaN();
  CCBLOCK texts1("", CCBLOCK::kTextTable);
  texts1.addTextTableEntry(1, "a");
  CCBLOCK texts2("", CCBLOCK::kTextTable);
  texts2.addTextTableEntry(1, "b");
  CCBLOCK unitDiffers("km", 0, 1);
  CCBLOCK factorDiffers("V", 0, 2);
  struct Case {
    const char* name;
    const CCBLOCK& a;
    const CCBLOCK& b;
    bool equal;
  };
  const CCBLOCK linear("V", 0, 1);
  // The cases hold references. The temporary in the last one lives as long as the array because it
  // is bound in a braced aggregate initializer; built through a constructor call it would be gone
  // before the loop.
  const Case cases[] = {
      {"formulas differ", formulaA, formulaB, false},
      {"only the block size differs", formulaA, resized, true},
      {"NaN minimum equals nothing", nan, nan, false},
      {"text of an entry differs", texts1, texts2, false},
      {"unit differs", linear, unitDiffers, false},
      {"factor differs", linear, factorDiffers, false},
      {"same linear", linear, CCBLOCK("V", 0, 1), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.equal, c.a == c.b) << c.name;
  }
}

TEST(Mdf3Read, HeaderDateAndTimeTurnBackIntoNumbers) {
  const HDBLOCK hd(0, 0, 0, sampleTime(), "", "", "", nullptr, 0, 0, 10, nullptr);
  std::tm back{};
  // 7 is a marker that would be lost if getDateTime cleared the whole structure or set this
  // member.
  back.tm_isdst = 7;
  hd.getDateTime(back);
  EXPECT_EQ(31, back.tm_mday);
  EXPECT_EQ(11, back.tm_mon);
  EXPECT_EQ(99, back.tm_year);
  EXPECT_EQ(23, back.tm_hour);
  EXPECT_EQ(59, back.tm_min);
  EXPECT_EQ(58, back.tm_sec);
  EXPECT_EQ(7, back.tm_isdst) << "other members are left as they were";
}

template <class Block>
std::string dumpOf(const Block& block) {
  std::ostringstream out;
  block.print(out);
  return out.str();
}

TEST(Mdf3Read, DumpsNameEveryFieldBetweenTheirBlockLines) {
  const HDBLOCK hd(1, 0, 1, sampleTime(), "a", "", "", nullptr, 5, -1, 10, nullptr);
  const std::string h = dumpOf(hd);
  // The identifier prints as a little-endian number: "HD" is 0x4448, or 17480. Position 0 means
  // that nothing comes before the opening line.
  EXPECT_EQ(0u, h.find("[DEBUG] ==================== HDBLOCK ===================\nblock type identifier = 17480\n"));
  EXPECT_NE(std::string::npos, h.find("\nUTC time offset = -1\n"));
  EXPECT_NE(std::string::npos, h.find("\ndate = 31:12:1999\ntime = 23:59:58\n"));
  // The author field is printed at its full width of 32 characters, zero bytes included.
  EXPECT_NE(std::string::npos, h.find("\nauthor = a" + std::string(31, '\0') + "\n"));
  EXPECT_TRUE(h.ends_with("\n[DEBUG] ==================== End of HDBLOCK ===================\n"));

  CCBLOCK ranges("", CCBLOCK::kTextRange);
  ranges.addTextRangeEntry(0, 10, "low");
  const std::string r = dumpOf(ranges);
  EXPECT_NE(std::string::npos, r.find("\nblock type identifier = 17219\n"));
  // No separator stands between the minimum and "max", and the text prints without its zero byte.
  EXPECT_NE(std::string::npos, r.find("\nconversion type = 12\nsize information = 1\nmin = 0max = 10  text = low\n"));

  CCBLOCK table("", CCBLOCK::kTableInterpolated);
  table.addTableEntry(1.5, 3);
  EXPECT_NE(std::string::npos, dumpOf(table).find("\nsize information = 1\nin = 1.5out = 3\n"));
  EXPECT_NE(std::string::npos, dumpOf(CCBLOCK("", 0.5, 2)).find(
                                   "\nsize information = 2\nparameter 1 (offset) = 0.5\nparameter 2 (factor) = 2\n"));
  EXPECT_NE(std::string::npos, dumpOf(CCBLOCK("", 1, 2, 3, 4, 5, 6)).find("\ncoeffA = 1\ncoeffB = 2\n"));

  const std::string t = dumpOf(TXBLOCK("hi"));
  // The text keeps its zero byte and the closing line follows it directly, with no line feed
  // between.
  EXPECT_EQ(std::string("[DEBUG] ==================== TXBLOCK ===================\nblock type identifier = 22612\n"
                        "block size = 7\ntext data = \n") +
                std::string("hi\0", 3) + "[DEBUG] ==================== End of TXBLOCK ===================\n",
            t);

  CEBLOCK ce;
  ce.setCAN(0x100, 2, "Engine", "ECU");
  // 0x100 prints in decimal. The trailing [DEBUG] pins the message name as the last line before
  // the closing one.
  EXPECT_NE(std::string::npos, dumpOf(ce).find("\nmessage id = 256\nCAN channel = 2\nmessage name = Engine\n[DEBUG]"));

  const std::string id = dumpOf(IDBLOCK("ZE_RIZ  ", 0));
  EXPECT_NE(std::string::npos, id.find("\nprogramm identfier = ZE_RIZ  \nbyte order = 0\n"));
  EXPECT_NE(std::string::npos, dumpOf(CNBLOCK(0, 0, 0, 1, "t", 0, 64, 3)).find("\nchannel type = 1\n"));
  EXPECT_NE(std::string::npos, dumpOf(CGBLOCK(0, 0, 1, 2, 3, 4)).find("\nnumber of records = 4\n"));
  EXPECT_NE(std::string::npos, dumpOf(DGBLOCK(1, 2, 3, 1)).find("\nnumber of record IDs = 1\n[DEBUG]"));
}

}  // namespace mdf3read
